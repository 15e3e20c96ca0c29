#pragma once
// The SQL that the selection button writes. Everything the user types is
// checked and written as a literal of the field's type: numbers validated
// and written in the server's notation, texts quoted with inner quotes
// doubled, dates read with the button's date format and written as the
// server reads them ('YYYY-MM-DD HH:MM:SS', or 'YYYY-MM-DD' for a date
// field). Field names come only from the dataset's own field list, qualified
// as the base query's select list (or its first table's alias) names them.
#include <string>
#include <vector>

#include "platform/data/FieldType.h"
#include "platform/rtl/FormatSettings.h"

namespace suite {

enum class QbeOperator { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Between, InList, BeginsWith };

// The operator's text as the criteria dialog lists it ("=", "entre"...).
std::string QbeOperatorText(QbeOperator op);
std::vector<QbeOperator> QbeOperators();

struct QbeField {
    std::string FieldName;
    std::string Label;  // the display label the user sees
    data::TFieldType DataType = data::ftString;
};

struct QbeCondition {
    std::string FieldName;
    QbeOperator Operator = QbeOperator::Equal;
    std::string Value;   // for InList: values separated by ";"
    std::string Value2;  // the upper bound of Between
    bool OrWithPrevious = false;  // joined to the condition before by OR (else AND)
};

struct QbeOrder {
    std::string FieldName;
    bool Descending = false;
};

struct QbeRequest {
    std::vector<QbeCondition> Conditions;
    std::vector<QbeOrder> Order;
    bool AllRows = false;  // ignore the conditions: every row (of the company)
};

// The parts of a base query: what comes before its WHERE, the conditions of
// its own WHERE (empty when it has none), and its GROUP BY / ORDER BY tail.
// Keywords are found outside quotes, brackets and comments only.
struct SqlParts {
    std::string Head;
    std::string Where;
    std::string GroupBy;  // "GROUP BY ..." or empty
    std::string OrderBy;  // "ORDER BY ..." or empty
};
SqlParts SplitSql(const std::string& sql);
// The alias of the first table of the FROM clause ("a" in "from nm_autol a"),
// or the table's name when it has none.
std::string FirstTableAlias(const std::string& sql);
// How the select list names a result column: "a.cod_ccos" for the column
// COD_CCOS of "select a.cod_ccos from ..."; empty when the list does not
// name it plainly (then the first table's alias qualifies it).
std::string SelectExpression(const std::string& sql, const std::string& fieldName);

class QbeSqlBuilder {
public:
    std::string BaseSql;
    std::vector<QbeField> Fields;
    std::string FormatoFecha = "dd/MM/yyyy";  // how typed dates are read
    std::string Empresa;                      // company code; empty: no company condition
    bool SQLUpperCase = false;                // text comparisons without regard to case

    // The company condition ("a.cod_empr = 12"), empty without Empresa.
    // EConvertError for a code that is no whole number.
    std::string CompanyCondition() const;
    // The condition text of a request, without WHERE ("1=1" when it has
    // none and there is no company). EConvertError naming the field and the
    // value for anything that does not read as the field's type.
    std::string ConditionText(const QbeRequest& request) const;
    // The whole command text for a request:
    //   <head> WHERE <company> AND (<conditions>) [GROUP BY ..] [ORDER BY ..]
    // (with the base's own WHERE kept in front when it has one). Every
    // clause ends with a blank.
    std::string BuildSelection(const QbeRequest& request) const;
    // The base with a condition text of the program's own appended, as
    // Vquery receives it (" AND 1=0 ", " WHERE 1=0", ""): the leading AND or
    // WHERE is fitted to whether the base has a WHERE, and the company
    // condition comes first.
    std::string BuildAppended(const std::string& text) const;

    // One literal, checked: exposed for the dialog's checks and for tests.
    std::string Literal(const QbeField& field, const std::string& value) const;
    const QbeField& FieldOf(const std::string& name) const;
    std::string Qualified(const std::string& fieldName) const;

private:
    std::string ConditionOf(const QbeCondition& c) const;
    std::string Compose(const std::vector<std::string>& conditions, const std::string& orderBy) const;
    rtl::TFormatSettings DateSettings() const;
};

}  // namespace suite
