// Parameters: parsing a command text, the list's errors, typed setters.
#include <gtest/gtest.h>

#include "platform/data/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

using namespace data;
using rtl::Variant;

namespace {

TEST(ParseParamNames, NamesOutsideQuotesInOrderOfFirstAppearance) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"select 1", {}},
        {"where a = :uno and b = :dos", {"uno", "dos"}},
        {"WHERE A.COD_EMPR =:PCODEMPR AND  A.COD_SALU = B.COD_CONC", {"PCODEMPR"}},
        {"a.fec_proc >= :pfecdesd and a.fec_proc <= :pfechast and x = :pfecdesd", {"pfecdesd", "pfechast"}},
        {"x = :a and y = :A", {"a"}},  // names ignore letter case
        {"tip_enti = 'AFP' and t = ':nada' and n = :si", {"si"}},
        {"t = 'it''s :nada' and n = :si", {"si"}},
        {"select \"col:umna\" from t where a = :p", {"p"}},
        {"h = '10:30' and c = x::int and d = :p1", {"p1"}},
        {"a = :\"mi parametro\"", {"mi parametro"}},
        {"a = 1 -- :comentario\n and b = :real", {"real"}},
        {"a = 1 /* :bloque */ and b = :real", {"real"}},
        {"c.cod_tnom <> :COD_TNOM ", {"COD_TNOM"}},
        {"(IND_ACTI <> :PSTIND_ACT1 AND IND_ACTI <> :PSTIND_ACT2)", {"PSTIND_ACT1", "PSTIND_ACT2"}},
        {"a = :", {}},
        {"a = 'sin cerrar :p", {}},
    };
    // A colon inside quotes or a comment names nothing, and neither does a double colon. In 'it''s
    // :nada' the doubled quote stays within the text, so :nada is skipped and :si is found. An
    // unclosed quote runs to the end of the text and hides what follows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseParamNames(c.text), c.names);
    }
}

TEST(ParseParams, NewListKeepsDeclaredTypesOfSameNames) {
    TParams old;
    old.Add("pfecdesd", ftDateTime).SetAsDateTime(rtl::TDateTime(45000.0));
    old.Add("gone", ftSmallint);
    TParams params;
    // The old list lends its types and not its values: pfecdesd stays a date-time but is null.
    // "gone" does not occur in the new text, so it is left out.
    ParseParams("a >= :pfecdesd and b = :nuevo", params, &old);
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params[0].Name, "pfecdesd");
    EXPECT_EQ(params[0].DataType, ftDateTime);
    EXPECT_TRUE(params[0].IsNull()) << "a new text starts without values";
    // A name without an earlier declaration has no type until one is set or a value brings it.
    EXPECT_EQ(params[1].DataType, ftUnknown);
    EXPECT_EQ(params[1].ParamType, ptInput);
}

TEST(TParams, IndexAndNameErrors) {
    TParams params;
    // The owner's name opens the message of a failed search by name, which tells which query lacks
    // the parameter.
    params.OwnerName = "QryTnomi";
    params.Add("PCODEMPR", ftSmallint);
    EXPECT_EQ(params.Count(), 1);
    EXPECT_EQ(&params.ParamByName("pcodempr"), &params[0]);
    try {
        (void)params[1];
        ADD_FAILURE() << "no error";
    } catch (const rtl::EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
    // A negative index is refused like one past the end.
    EXPECT_THROW((void)params[-1], rtl::EListError);
    try {
        params.ParamByName("PCODTNOM");
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "QryTnomi: Parameter 'PCODTNOM' not found");
    }
    // FindParam returns a null pointer where ParamByName raises an error.
    EXPECT_EQ(params.FindParam("PCODTNOM"), nullptr);
}

TEST(TParam, TypedSettersSetTheDataType) {
    struct Case {
        const char* what;
        std::function<void(TParam&)> set;
        TFieldType type;
        rtl::TVarType kind;
    } cases[] = {
        {"small integer", [](TParam& p) { p.SetAsSmallInt(3); }, ftSmallint, rtl::varSmallint},
        {"integer", [](TParam& p) { p.SetAsInteger(3); }, ftInteger, rtl::varInteger},
        {"float", [](TParam& p) { p.SetAsFloat(3.5); }, ftFloat, rtl::varDouble},
        {"text", [](TParam& p) { p.SetAsString("J"); }, ftString, rtl::varUString},
        {"date", [](TParam& p) { p.SetAsDate(rtl::TDateTime(45000.0)); }, ftDate, rtl::varDate},
        {"date-time", [](TParam& p) { p.SetAsDateTime(rtl::TDateTime(45000.5)); }, ftDateTime, rtl::varDate},
        {"Boolean", [](TParam& p) { p.SetAsBoolean(true); }, ftBoolean, rtl::varBoolean},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The parameter starts as ftWord, a type that no case expects, so the type found
        // afterwards must come from the setter.
        TParam p("p", ftWord);
        EXPECT_TRUE(p.IsNull());
        c.set(p);
        EXPECT_EQ(p.DataType, c.type);
        // Date and date-time values share one kind, varDate, so just the data type tells them
        // apart.
        EXPECT_EQ(p.Value().Type(), c.kind);
        EXPECT_FALSE(p.IsNull());
        // What goes to the server must carry the type and the value together, both as the setter
        // left them.
        const ProviderParam sent = p.ToProviderParam();
        EXPECT_EQ(sent.DataType, c.type);
        EXPECT_TRUE(sent.Value == p.Value());
    }
}

TEST(TParam, ValueOfUnknownTypeTakesTheKindsType) {
    TParam p("p");
    // No type was declared, so the 64-bit value decides it: ftLargeint.
    p.SetValue(Variant(int64_t{7}));
    EXPECT_EQ(p.DataType, ftLargeint);
    TParam q("q", ftSmallint);
    // Here a type was declared, and a text value does not change it.
    q.SetValue(Variant("5"));
    EXPECT_EQ(q.DataType, ftSmallint) << "a declared type stays";
    // An empty Variant makes the parameter null.
    q.SetValue(Variant());
    EXPECT_TRUE(q.IsNull());
}

}  // namespace
