// The XML data packet, read back by an XML parser.
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <filesystem>
#include <map>

#include "platform/data/ClientDataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

using namespace data;
using rtl::Variant;

namespace {

// Saves client datasets to XML and reads the file back with Qt's parser, so the tests judge the
// packet as another program would see it. The fixture supplies a file path per test and removes
// the file afterwards. A test fills a dataset, calls SaveToFile, then passes the path to Read,
// which flattens the document into this struct. Field and row attributes stay in document order,
// so a test can check both the contents and the sequence.
struct Packet {
    std::vector<std::map<std::string, std::string>> fields;  // attributes of each FIELD
    std::vector<std::map<std::string, std::string>> rows;    // attributes of each ROW
    std::vector<std::string> path;                           // element names in document order
};

// Uses EXPECT rather than ASSERT because a fatal assertion cannot return from a function with a
// result. On a bad file the caller still gets whatever was read, so the tests check the sizes
// before indexing.
Packet Read(const std::string& file) {
    QFile f(QString::fromStdString(file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    Packet p;
    // A parse error also makes atEnd true, so a broken file ends the loop and is reported by the
    // hasError check below.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const std::string name = xml.name().toString().toStdString();
        p.path.push_back(name);
        std::map<std::string, std::string> attrs;
        for (const auto& a : xml.attributes())
            attrs[a.name().toString().toStdString()] = a.value().toString().toStdString();
        if (name == "FIELD") p.fields.push_back(attrs);
        if (name == "ROW") p.rows.push_back(attrs);
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return p;
}

class DataPacket : public ::testing::Test {
protected:
    std::string file;
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture running at the same time
        // do not overwrite each other's packet.
        file = (std::filesystem::temp_directory_path() /
                ("zafrel_packet_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml"))
                   .string();
    }
    // Removing a path that does not exist is not an error, so a test that wrote no file passes
    // through here too.
    void TearDown() override { std::filesystem::remove(file); }
};

TEST_F(DataPacket, FieldsAndRowsInIndexOrder) {
    TClientDataSet cds("CdsSalud", {{"OBS_ERVA", ftString, 250},
                                    {"ENT_PENS", ftFloat},
                                    {"COD", ftSmallint},
                                    {"FEC", ftDateTime},
                                    {"DIA", ftDate},
                                    {"ACT", ftBoolean},
                                    {"NOTA", ftBlob}});
    cds.FieldByName("COD").Required = true;
    // Rows are added as COD 2, 1, 3 but must be saved as 1, 2, 3: after the common prefix '<'
    // sorts before 'Z', and 'l' sorts after 'E'.
    cds.SetIndexFieldNames("OBS_ERVA;ENT_PENS");
    auto add = [&](const std::string& obs, Variant ent, int cod) {
        cds.Append();
        cds.FieldByName("OBS_ERVA").SetAsString(obs);
        cds.FieldByName("ENT_PENS").SetValue(ent);
        cds.FieldByName("COD").SetAsInteger(cod);
        cds.Post();
    };
    add("ENTIDAD   Z   SALUD", 2.5, 2);
    add("ENTIDAD   <A & \"B\">   SALUD", 800123456.0, 1);
    add("línea\nnueva\tcon tab", Variant::Null(), 3);
    // First follows the index, so the edit lands on the row with COD 1. The other two rows keep
    // nulls in FEC, DIA, ACT and NOTA.
    cds.First();
    cds.Edit();
    cds.FieldByName("FEC").SetAsDateTime(rtl::EncodeDate(2024, 1, 31) + rtl::EncodeTime(13, 5, 9, 7));
    cds.FieldByName("DIA").SetAsDateTime(rtl::EncodeDate(2023, 12, 1));
    cds.FieldByName("ACT").SetAsBoolean(true);
    cds.FieldByName("NOTA").SetAsString(std::string("\x01\x02\xff", 3));
    cds.Post();
    // A calculated field is not part of the packet: add one on another set.
    cds.SaveToFile(file);

    const Packet p = Read(file);
    // Guards the indexing below: three container elements and at least one more must be there.
    ASSERT_GE(p.path.size(), 4u);
    EXPECT_EQ(p.path[0], "DATAPACKET");
    EXPECT_EQ(p.path[1], "METADATA");
    EXPECT_EQ(p.path[2], "FIELDS");
    ASSERT_EQ(p.fields.size(), 7u);
    const std::map<std::string, std::string> expectedTypes = {{"OBS_ERVA", "string"}, {"ENT_PENS", "r8"},
                                                              {"COD", "i2"},          {"FEC", "dateTime"},
                                                              {"DIA", "date"},        {"ACT", "boolean"},
                                                              {"NOTA", "bin.hex"}};
    // Looks the type up by field name, so this check does not depend on field order. The checks
    // after it do: they take positions 0, 2 and 6 from the order of definition.
    for (const auto& f : p.fields) EXPECT_EQ(f.at("fieldtype"), expectedTypes.at(f.at("attrname")));
    EXPECT_EQ(p.fields[0].at("WIDTH"), "250");
    EXPECT_EQ(p.fields[2].at("required"), "true");
    EXPECT_EQ(p.fields[6].at("SUBTYPE"), "Binary");

    ASSERT_EQ(p.rows.size(), 3u);
    // Index order: by the text's character codes.
    EXPECT_EQ(p.rows[0].at("OBS_ERVA"), "ENTIDAD   <A & \"B\">   SALUD");
    EXPECT_EQ(p.rows[0].at("ENT_PENS"), "800123456");
    EXPECT_EQ(p.rows[0].at("COD"), "1");
    // The milliseconds follow the seconds as three digits with no separator, so 9 seconds and 7
    // milliseconds give "09007".
    EXPECT_EQ(p.rows[0].at("FEC"), "20240131T13:05:09007");
    EXPECT_EQ(p.rows[0].at("DIA"), "20231201");
    EXPECT_EQ(p.rows[0].at("ACT"), "TRUE");
    // The blob is written as base64 although its field type says bin.hex: the bytes 01 02 FF
    // become "AQL/".
    EXPECT_EQ(p.rows[0].at("NOTA"), "AQL/");
    EXPECT_EQ(p.rows[1].at("ENT_PENS"), "2.5");
    // An XML parser turns a raw line break or tab in an attribute into a blank, so these come back
    // only if they were written as character references.
    EXPECT_EQ(p.rows[2].at("OBS_ERVA"), "línea\nnueva\tcon tab") << "line breaks and tabs survive";
    EXPECT_EQ(p.rows[2].count("ENT_PENS"), 0u) << "a null leaves its attribute out";
    EXPECT_EQ(p.rows[1].count("FEC"), 0u);
}

TEST_F(DataPacket, CalculatedFieldsStayOutAndAnEmptySetHasNoRows) {
    TClientDataSet cds("CdsCalc");
    cds.AddField("a", ftInteger);
    cds.AddCalcField("doble", ftInteger);
    // With a = 4 this sets doble to 8, so the last check would find a value in the row if
    // calculated fields were saved.
    cds.OnCalcFields = [](TDataSet& d) { d.FieldByName("doble").SetAsInteger(d.FieldByName("a").AsInteger() * 2); };
    cds.CreateDataSet();
    cds.SaveToFile(file);
    // A set without rows still has to describe its fields, which is why one FIELD is expected
    // beside zero rows.
    Packet p = Read(file);
    ASSERT_EQ(p.fields.size(), 1u);
    EXPECT_EQ(p.fields[0].at("attrname"), "a");
    EXPECT_TRUE(p.rows.empty());
    cds.Append();
    cds.FieldByName("a").SetAsInteger(4);  // not posted yet: saving posts it
    cds.SaveToFile(file);
    p = Read(file);
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].at("a"), "4");
    EXPECT_EQ(p.rows[0].count("doble"), 0u);
}

TEST_F(DataPacket, FailuresAreReported) {
    TClientDataSet cds("CdsX", {{"a", ftInteger}});
    EXPECT_THROW(cds.SaveToFile("/nonexistent-dir/x.xml"), rtl::EOSError);
    // The path is writable here, so the error can only come from the format that was asked for.
    EXPECT_THROW(cds.SaveToFile(file, dfBinary), rtl::EDatabaseError);
    // The save after this uses a good path and the default format, leaving the closed dataset as
    // the only cause of the error.
    cds.Close();
    EXPECT_THROW(cds.SaveToFile(file), rtl::EDatabaseError);
}

}  // namespace
