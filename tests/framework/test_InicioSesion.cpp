// Sign-on rules checked without a form or a server.
#include <gtest/gtest.h>

#include <new>

#include "framework/InicioSesion.h"
#include "platform/rtl/Exceptions.h"

using namespace zafrel;

namespace {

// One row of the table: texto goes in, filtro and lista are expected back. nombre becomes part of
// the test's name through the generator at the end of the table, so it must be unique and hold
// only letters and digits, without blanks.
struct CasoFiltro {
    const char* nombre;
    std::string texto;
    std::string filtro;
    std::vector<std::string> lista;
};

class AnalizarFiltroTest : public ::testing::TestWithParam<CasoFiltro> {};

TEST_P(AnalizarFiltroTest, SplitsItemsAndKeepsTheFirstAndItem) {
    const auto& c = GetParam();
    std::string texto = c.texto;
    // The list starts with a leftover item. The exact comparison below therefore also proves that
    // the call replaces the old contents instead of adding to them.
    std::vector<std::string> lista{"stale"};
    // texto is input and output at once: the call overwrites it with the condition it found, or
    // with an empty text, and puts the remaining items in lista. The row stays unchanged because
    // texto is a copy.
    AnalizarFiltro(texto, lista);
    EXPECT_EQ(texto, c.filtro);
    EXPECT_EQ(lista, c.lista);
}

// Blanks separate items except between double quotes. The first item that begins with "and", in
// either letter case, becomes the filter, and a later one is dropped rather than listed: "AND x =
// 1", w, "And y = 2" leaves the filter AND x = 1 and the list {w}. Without quotes only the word
// "and" reaches the filter, and the rest of the condition lands in the list as separate items.
INSTANTIATE_TEST_SUITE_P(
    Casos, AnalizarFiltroTest,
    ::testing::Values(
        CasoFiltro{"QuotedLowerAndThenTwoWords", "\"and a.cod_ccos = 5\" uno dos",
                   "and a.cod_ccos = 5", {"uno", "dos"}},
        CasoFiltro{"UnquotedConditionIsCutAtBlanks", "and a.cod_ccos = 5 uno",
                   "and", {"a.cod_ccos", "=", "5", "uno"}},
        CasoFiltro{"TwoQuotedAndItemsKeepTheFirst", "\"AND x = 1\" w \"And y = 2\"",
                   "AND x = 1", {"w"}},
        CasoFiltro{"NoAndItemGivesEmptyFilter", "uno dos tres", "", {"uno", "dos", "tres"}},
        CasoFiltro{"AndItemLaterInText", "uno \"AND b = 2\"", "AND b = 2", {"uno"}},
        CasoFiltro{"WordStartingWithAndCounts", "ANDREA x", "ANDREA", {"x"}},
        CasoFiltro{"LeadingBlanksYieldOneEmptyItem", "  uno dos", "", {"", "uno", "dos"}},
        CasoFiltro{"UnclosedQuoteIsDroppedAndAddsEmptyItem", "\"uno dos", "",
                   {"", "uno", "dos"}},
        CasoFiltro{"RunsOfBlanksBetweenItems", "uno    dos", "", {"uno", "dos"}},
        CasoFiltro{"QuotedItemIsTrimmed", "\"  and z  \"", "and z", {}},
        CasoFiltro{"QuoteInsideAnItemStartsAQuotedItem", "ab\"cd ef\" x", "",
                   {"ab", "cd ef", "x"}},
        CasoFiltro{"AccentedTextStaysWhole", "\"and nom = 'Peña'\" año", "and nom = 'Peña'",
                   {"año"}}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(SepararVersion, SplitsAtTheFirstSemicolon) {
    struct {
        std::string texto, version, fecha;
    } casos[] = {
        {"5.1.2;15/03/2024 10:20:00", "5.1.2", "15/03/2024 10:20:00"},
        {"5.1.2", "5.1.2", ""},
        {"5.1;a;b", "5.1", "a;b"},
        {";x", "", "x"},
    };
    for (const auto& c : casos) {
        // Both results start with old contents, so the row without a semicolon shows that the date
        // is cleared and not merely left alone.
        std::string v = "old", f = "old";
        SepararVersion(c.texto, v, f);
        EXPECT_EQ(v, c.version) << c.texto;
        EXPECT_EQ(f, c.fecha) << c.texto;
    }
}

TEST(Recortar, TrimsBlanksAndControlCharacters) {
    EXPECT_EQ(Recortar(" \t\r\n x y \x01"), "x y");
    EXPECT_EQ(Recortar("   "), "");
    // In UTF-8 this letter is two bytes above 127, which are negative where char is signed. A
    // plain "not greater than blank" test on char would trim them away.
    EXPECT_EQ(Recortar("ñ"), "ñ");
}

TEST(LeerDerechos, FindsTypeLetterAndCompany) {
    // posicion counts from 1 and empresa is everything before the letter found: "12DSSNNS" has its
    // D in third place, giving company 12 and position 3. The leftmost letter does not simply win:
    // "3ADSS" yields D at 3, with the A left inside the company.
    struct {
        std::string derechos, empresa, tipo;
        int posicion;
    } casos[] = {
        {"12DSSNNS", "12", "D", 3},
        {"7ASSS", "7", "A", 2},
        {"12CNNNNS", "12", "C", 3},
        // A "C" among the flags wins over the earlier "D".
        {"12DSNCSS", "12DSN", "C", 6},
        {"D", "", "D", 1},
        {"3ADSS", "3A", "D", 3},
    };
    for (const auto& c : casos) {
        auto d = LeerDerechos(c.derechos);
        EXPECT_EQ(d.empresa, c.empresa) << c.derechos;
        EXPECT_EQ(d.tipo, c.tipo) << c.derechos;
        EXPECT_EQ(d.posicion, c.posicion) << c.derechos;
    }
}

// The first letter takes two bytes in UTF-8, so a byte count would give 4 here. DecidirPermiso
// uses such a position to pick a character from another text, so both have to count the same way.
TEST(LeerDerechos, PositionCountsCharactersNotBytes) {
    auto d = LeerDerechos("ñ1D");
    EXPECT_EQ(d.posicion, 3);
    EXPECT_EQ(d.empresa, "ñ1");
}

TEST(LeerDerechos, WithoutTypeLetterRaisesTheSystemMessage) {
    // The lower-case row matters: "12cda" holds all three letters, but only capitals count as a
    // type.
    for (std::string texto : {"12", "12XYZ", "12cda", ""}) {
        try {
            LeerDerechos(texto);
            // Reached only when the call returns normally. The failure is recorded without leaving
            // the loop, so the remaining texts are still tried.
            ADD_FAILURE() << "no error for " << texto;
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), "Tipo de Usuario Invalido");
        }
    }
}

// The position comes from the host's own rights text but is applied to the server's text. The
// character found there decides: A grants with administration, D grants without it, and C grants
// only if the character five places on is S. In "12CNNNNS" with position 3 that flag is the eighth
// character.
TEST(DecidirPermiso, ReadsTheServerTextAtTheHostPosition) {
    struct {
        std::string usuario, derechos;
        int posicion;
        bool concedido, admin;
    } casos[] = {
        {"ana", "12ASSSS", 3, true, true},
        {"ana", "12DNNNN", 3, true, false},
        {"ana", "12CNNNNS", 3, true, false},   // "S" five places after the "C"
        {"ana", "12CSSSSN", 3, false, false},  // "N" there
        {"ana", "12CSS", 3, false, false},     // too short to reach the flag
        {"ana", "12X", 3, false, false},
        {"ana", "12", 3, false, false},
        {"ana", "", 3, false, false},
        {"", "12ASSSS", 3, false, false},  // no user
        // Server company longer than the host's: another character is read.
        {"ana", "123DSSSS", 3, false, false},
        // Server company shorter: the letter moved, the flag is read instead.
        {"ana", "1DASSSS", 3, true, true},
    };
    for (const auto& c : casos) {
        auto d = DecidirPermiso(c.usuario, c.derechos, c.posicion);
        EXPECT_EQ(d.concedido, c.concedido) << c.derechos;
        EXPECT_EQ(d.admin, c.admin) << c.derechos;
    }
}

// The four calls cover every combination of missing or present user and block. A missing user is
// reported even when the block is set, so the order of the two checks is part of the result.
TEST(DecidirAcceso, UserFirstThenBlock) {
    EXPECT_EQ(DecidirAcceso("", true), ResultadoAcceso::SinUsuario);
    EXPECT_EQ(DecidirAcceso("", false), ResultadoAcceso::SinUsuario);
    EXPECT_EQ(DecidirAcceso("ana", true), ResultadoAcceso::Bloqueado);
    EXPECT_EQ(DecidirAcceso("ana", false), ResultadoAcceso::Permitido);
}

TEST(SolicitudLogin, EightElementsWithTheCompanyAsInteger) {
    // The members are filled by position, so reordering the fields of DatosLogin would silently
    // change what each text means here.
    DatosLogin d{"dato", "ana", "clave", "D", "12", "VZafrel", "10.0.0.7", "LOCAL"};
    rtl::Variant v = ArmarSolicitudLogin(d);
    ASSERT_TRUE(v.IsArray());
    EXPECT_EQ(v.LowBound(), 0);
    EXPECT_EQ(v.HighBound(), 7);
    // The company's place holds a null pointer only to keep the indexes aligned. The loop must
    // skip it, because comparing a std::string with a null pointer is undefined.
    const char* textos[] = {"dato", "ana", "clave", "D", nullptr, "VZafrel", "10.0.0.7", "LOCAL"};
    for (int i = 0; i < 8; ++i) {
        if (i == 4) continue;
        EXPECT_TRUE(v[i].IsText()) << i;
        EXPECT_EQ(v[i].AsString(), textos[i]) << i;
    }
    // The company is text in DatosLogin but leaves as a number: "12" becomes the integer 12. The
    // type is checked apart from the value.
    EXPECT_EQ(v[4].Type(), rtl::varInteger);
    EXPECT_EQ(v[4].AsInteger(), 12);
}

TEST(SolicitudLogin, CompanyThatIsNoNumberFailsWithConversionError) {
    // "12DSN" is the company that LeerDerechos takes from "12DSNCSS" in the table above. Such a
    // rights text passes there and stops here, where the company must become a number.
    for (std::string empresa : {"", "12DSN", "x"}) {
        DatosLogin d{"", "ana", "", "C", empresa, "VZafrel", "", "DCOM"};
        try {
            ArmarSolicitudLogin(d);
            ADD_FAILURE() << "no error for '" << empresa << "'";
        } catch (const rtl::EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + empresa + "' is not a valid integer value");
        }
    }
}

TEST(FaltaMarcador, OnlyResultTwoWithoutAnyMarkerFails) {
    struct {
        int resultado;
        std::string m1, m2;
        bool falta;
    } casos[] = {
        {0, "", "", false}, {2, "", "", true},  {2, "", "x", false},
        {2, "x", "", false}, {3, "", "", false}, {2, "a", "b", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(FaltaMarcador(c.resultado, c.m1, c.m2), c.falta)
            << c.resultado << " '" << c.m1 << "' '" << c.m2 << "'";
}

TEST(InfoMotor, TextPerEngine) {
    // For ORA the second argument is printed as the server, Base stays blank and "srv1" does not
    // appear. The other engines print the second argument as the base and the third as the server.
    EXPECT_EQ(TextoInfoMotor("ORA", "ORCL", "srv1", "DCOM"),
              "    Motor :ORA  Base :   Servidor : ORCL     Protocolo: DCOM");
    EXPECT_EQ(TextoInfoMotor("MSSQL", "nomina", "srv2", "LOCAL"),
              "    Motor :MSSQL  Base : nomina  Servidor : srv2     Protocolo: LOCAL");
    EXPECT_EQ(TextoInfoMotor("SQLITE", "demo.sqlite", "", "dcom"),
              "    Motor :SQLITE  Base : demo.sqlite  Servidor :      Protocolo: dcom");
}

TEST(InfoMotor, ColourPerEngineAndTrace) {
    // Tracing takes precedence over the engine, even for SQLITE, which otherwise has no colour.
    // Engine codes are case-sensitive: "pg" gets none.
    struct {
        std::string motor;
        bool traza;
        std::optional<ColorRGB> color;
    } casos[] = {
        {"ORA", false, ColorRGB{255, 0, 0}},   {"MSSQL", false, ColorRGB{0, 0, 255}},
        {"PG", false, ColorRGB{0, 128, 0}},    {"SQLITE", false, std::nullopt},
        {"pg", false, std::nullopt},           {"PG", true, ColorRGB{255, 255, 6}},
        {"SQLITE", true, ColorRGB{255, 255, 6}},
    };
    for (const auto& c : casos) EXPECT_EQ(ColorMotor(c.motor, c.traza), c.color) << c.motor;
}

TEST(ClasificarError, KindLettersByClass) {
    rtl::EOutOfResources recursos("r");
    rtl::EOutOfMemory memoria("m");
    std::bad_alloc sinMemoria;
    rtl::EDatabaseError datos("d");
    rtl::EConvertError conversion("c");
    rtl::EVariantTypeCastError variante("v");
    rtl::Exception simple("x");
    std::runtime_error estandar("s");
    struct {
        // The table holds base pointers to the objects above, so the real class stays visible to
        // ClasificarError. Storing std::exception by value would slice it off. Both memory errors
        // ask for a rethrow and carry no letter, and a null pointer gives G.
        const std::exception* e;
        bool relanzar;
        std::string letra;
    } casos[] = {
        {&recursos, false, "R"}, {&memoria, true, ""},    {&sinMemoria, true, ""},
        {&datos, false, "D"},    {&conversion, false, "C"}, {&variante, false, "X"},
        {&simple, false, "X"},   {&estandar, false, "X"},  {nullptr, false, "G"},
    };
    for (const auto& c : casos) {
        auto k = ClasificarError(c.e);
        EXPECT_EQ(k.relanzar, c.relanzar) << (c.e ? c.e->what() : "null");
        EXPECT_EQ(k.letra, c.letra) << (c.e ? c.e->what() : "null");
    }
}

// The index counts from 0, so a result of 0 means either the first code or no match. "a7" gives 1
// because "A7" stands before it in the list.
TEST(PosicionEmpresa, CaseInsensitiveFirstMatchElseZero) {
    std::vector<std::string> codigos{"1", "A7", "12", "a7"};
    EXPECT_EQ(PosicionEmpresa(codigos, "12"), 2);
    EXPECT_EQ(PosicionEmpresa(codigos, "a7"), 1);
    EXPECT_EQ(PosicionEmpresa(codigos, "99"), 0);
    EXPECT_EQ(PosicionEmpresa({}, "1"), 0);
}

TEST(Mensajes, NoCompanyRightsNamesTheUserInQuotes) {
    EXPECT_EQ(MensajeSinEmpresas("ana"),
              "El Usuario \"ana\" no tiene permisos para la(s) empresa(s) del sistema.");
}

}  // namespace
