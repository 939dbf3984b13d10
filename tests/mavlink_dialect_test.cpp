// Message definitions read from XML: CRC_EXTRA and lengths against an independent computation,
// the text CRC_EXTRA is computed over, includes, and every kind of error at its place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mavlink/crc_table.h"
#include "mavlink/dialect.h"
#include "mavlink_fixture.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;
using namespace mavlink_fixture;

namespace {

// Passed to DescribeProblem as its second argument; it returns the name it receives, unchanged, so
// the expected texts below can carry names exactly as the XML writes them.
std::string Plain(std::string_view name) { return std::string(name); }

// Each test gets its own scratch folder. Write puts files in it, and Read gives the problems
// relative to it, so the expected strings hold no machine-specific path.
class DialectTest : public ::testing::Test {
protected:
    // Must stay declared before dir_. Members are initialised in declaration order, and dir_ binds
    // to folder_.path() during construction.
    const testing_support::ScratchFolder folder_{"mavlink_dialect"};
    const fs::path& dir_ = folder_.path();

    // Creates the parent folders first, so nested names such as "defs/more/extra.xml" can be
    // written. Returns the full path, the form that ReadDialect takes and that where.file is
    // compared with.
    std::string Write(const std::string& name, const std::string& text) const {
        fs::create_directories((dir_ / name).parent_path());
        WriteFile(dir_ / name, text);
        return (dir_ / name).string();
    }

    // Reads the files; the problems as the tool prints them, with the folder left out.
    std::vector<mavlink::MessageDefinition> Read(const std::vector<std::string>& files, mavlink::MessageTable& table,
                                                 std::vector<std::string>& problems) const {
        mavlink::Problems found;
        auto definitions = mavlink::ReadDialect(files, table, found);
        // The trailing slash keeps subfolders: "<folder>/defs/base.xml" becomes "defs/base.xml",
        // not "/defs/base.xml".
        const std::string prefix = dir_.string() + "/";
        for (const auto& p : found) {
            std::string text = mavlink::DescribeProblem(p, Plain);
            // Every occurrence is erased, not just the first, because a conflict names two places.
            // For example, "<folder>/bad.xml:4:1: ... defined at <folder>/bad.xml:3" becomes
            // "bad.xml:4:1: ... defined at bad.xml:3". find restarts from the beginning after each
            // erase.
            for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
            problems.push_back(text);
        }
        return definitions;
    }
};

class MadeUpDialect : public DialectTest, public ::testing::WithParamInterface<Expected> {};

// Each message of the dialect: its CRC_EXTRA and lengths as the independent computation gives
// them. Catches a sort that is not stable or not by element size, extensions fed into the CRC,
// uint8_t_mavlink_version spelt as written, array lengths left out, ids cut to 16 bits.
TEST_P(MadeUpDialect, CrcExtraAndLengths) {
    const Expected& e = GetParam();
    // base.xml is written but not passed to Read. It is reached only through lab.xml's include, so
    // every case also depends on include resolution.
    Write("base.xml", kBaseXml);
    const std::string lab = Write("lab.xml", kLabXml);
    mavlink::MessageTable table;
    std::vector<std::string> problems;
    Read({lab}, table, problems);
    // gtest evaluates the streamed message only when the expectation fails, so front() is called
    // only on a non-empty vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
    const mavlink::MessageInfo* info = table.Find(e.id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, e.name);
    EXPECT_EQ(info->crcExtra, e.crcExtra);
    EXPECT_EQ(info->minLength, e.minLength);
    EXPECT_EQ(info->maxLength, e.maxLength);
    // Compares pointers: lookup by name must yield the very record that lookup by id did.
    EXPECT_EQ(table.FindName(e.name), info);
}

// The generator names each case after its message, e.g.
// Messages/MadeUpDialect.CrcExtraAndLengths/LAB_WIDE. These names hold only letters, digits and
// '_'.
INSTANTIATE_TEST_SUITE_P(Messages, MadeUpDialect,
                         ::testing::Values(kHeartbeat, kLabSample, kLabLabel, kLabEmpty, kLabMany, kLabWide),
                         [](const auto& info) { return std::string(info.param.name); });

// The exact bytes, as the independent computation printed them.
TEST_F(DialectTest, CrcExtraTextIsWhatPeopleCompareAgainst) {
    Write("base.xml", kBaseXml);
    mavlink::MessageTable table;
    std::vector<std::string> problems;
    const auto definitions = Read({Write("lab.xml", kLabXml)}, table, problems);
    std::map<std::string, std::string> texts;
    // operator[] on a missing name yields an empty string, so a message absent from the
    // definitions fails its comparison instead of throwing.
    for (const auto& d : definitions) texts[d.name] = mavlink::CrcExtraText(d);
    // Fields are ordered by element size, largest first, and equal sizes keep their written order.
    // So custom_mode (uint32_t) moves to the front, and the five uint8_t fields follow as written.
    // mavlink_version appears as uint8_t, not uint8_t_mavlink_version, and every name is followed
    // by a space.
    EXPECT_EQ(texts["HEARTBEAT"],
              "HEARTBEAT uint32_t custom_mode uint8_t type uint8_t autopilot uint8_t base_mode uint8_t system_status "
              "uint8_t mavlink_version ");
    // Each array adds one byte holding its length after the type: channels is uint16_t[4], giving
    // \x04, and label is char[16], giving \x10. channels comes first by element size (2 against
    // 1), although label's 16 bytes outnumber channels' 8. The literal is split because \x04c
    // would be read as one hex escape.
    EXPECT_EQ(texts["LAB_LABEL"], "LAB_LABEL uint16_t channels \x04" "char label \x10" "uint8_t count ");
    // uptime and quality, which follow <extensions/>, are absent: extension fields do not enter
    // the text.
    EXPECT_EQ(texts["LAB_SAMPLE"],
              "LAB_SAMPLE float pressure int32_t altitude int16_t temperature uint16_t humidity uint8_t state int8_t trend ");
    // Only the name and its space remain, because LAB_EMPTY's sole field is an extension.
    EXPECT_EQ(texts["LAB_EMPTY"], "LAB_EMPTY ");
    std::map<std::string, std::string> shown;
    for (const auto& d : definitions) shown[d.name] = mavlink::ShownCrcExtraText(d);
    // ShownCrcExtraText writes each length byte as the four characters \xNN; the doubled
    // backslashes in the literal are those characters.
    EXPECT_EQ(shown["LAB_LABEL"], "LAB_LABEL uint16_t channels \\x04char label \\x10uint8_t count ");
    EXPECT_EQ(shown["HEARTBEAT"], texts["HEARTBEAT"]);
}

// Included files are found next to the file that includes them, wherever the program runs;
// a file named twice, or included by two files, is read once and defines nothing twice.
TEST_F(DialectTest, IncludesAreRelativeToTheIncludingFileAndReadOnce) {
    Write("defs/base.xml", kBaseXml);
    Write("defs/lab.xml", kLabXml);
    // Both includes start with "../", so they resolve only against defs/more, the folder of the
    // including file.
    Write("defs/more/extra.xml", R"(<mavlink><include>../base.xml</include><include>../lab.xml</include>
<messages><message id="300" name="EXTRA"><field type="uint8_t" name="x"/></message></messages></mavlink>)");
    const fs::path before = fs::current_path();
    // Moves the working directory away from the scratch folder, so that an include resolved
    // against the working directory would fail; the old directory is restored right after Read.
    fs::current_path(fs::temp_directory_path());
    mavlink::MessageTable table;
    std::vector<std::string> problems;
    // extra.xml comes first and already pulls in base.xml and lab.xml, and lab.xml includes
    // base.xml again. Both files are also named directly, yet each must be read only once.
    const auto definitions =
        Read({(dir_ / "defs/more/extra.xml").string(), (dir_ / "defs/base.xml").string(), (dir_ / "defs/lab.xml").string()},
             table, problems);
    fs::current_path(before);
    EXPECT_EQ(problems, std::vector<std::string>{});
    // Two messages come from base.xml, four from lab.xml and one from extra.xml, making 7; any
    // double definition would change this count.
    EXPECT_EQ(definitions.size(), 7U);
    EXPECT_EQ(table.messages().size(), 7U);
    ASSERT_NE(table.Find(300), nullptr);
    EXPECT_EQ(table.Find(300)->where.file, (dir_ / "defs/more/extra.xml").string());
    // HEARTBEAT is recorded at base.xml's full path, even though the first route to it was an
    // include in extra.xml.
    EXPECT_EQ(table.Find(0)->where.file, (dir_ / "defs/base.xml").string());
}

// A cycle is a warning at the include that closes it, and nothing is read twice.
TEST_F(DialectTest, IncludeCycleIsAWarning) {
    const std::string a = Write("a.xml", R"(<mavlink>
  <include>b.xml</include>
  <messages><message id="1" name="A"><field type="uint8_t" name="x"/></message></messages>
</mavlink>)");
    Write("b.xml", R"(<mavlink>
  <include>a.xml</include>
  <messages><message id="2" name="B"><field type="uint8_t" name="y"/></message></messages>
</mavlink>)");
    mavlink::MessageTable table;
    std::vector<std::string> problems;
    mavlink::Problems raw;
    const auto definitions = mavlink::ReadDialect({a}, table, raw);
    // The cycle is reported, but HasErrors is false: a warning is not an error.
    EXPECT_FALSE(mavlink::HasErrors(raw));
    // Reads the same files again into the same, now filled table. The only text expected is the
    // warning, so messages identical to those already in the table raise nothing.
    Read({a}, table, problems);
    EXPECT_EQ(problems, std::vector<std::string>{
                            "b.xml:2:3: warning: include cycle: not reading again a.xml, which is still being read"});
    EXPECT_EQ(definitions.size(), 2U);
}

struct ErrorCase {
    const char* name;
    std::string xml;
    std::vector<std::string> problems;
};

// gtest prints a parameter through this overload, found by argument-dependent lookup. A failing
// case therefore shows its name rather than its XML, some of which is binary.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class DefinitionErrors : public DialectTest, public ::testing::WithParamInterface<ErrorCase> {};

// Each error names the file, line and column where it is, and says what is wrong.
TEST_P(DefinitionErrors, AreReportedAtTheirPlace) {
    const ErrorCase& c = GetParam();
    mavlink::MessageTable table;
    std::vector<std::string> problems;
    mavlink::Problems raw;
    mavlink::ReadDialect({Write("bad.xml", c.xml)}, table, raw);
    // Each case must produce an error, not only warnings.
    EXPECT_TRUE(mavlink::HasErrors(raw));
    // Reads again into the same table to get the texts. The definitions left there by the first
    // read must add no problem of their own, so the list matches the case exactly.
    Read({(dir_ / "bad.xml").string()}, table, problems);
    EXPECT_EQ(problems, c.problems);
}

const std::string kOpen = "<mavlink>\n<messages>\n";  // line 3 is where a case's text begins
const std::string kClose = "</messages>\n</mavlink>\n";

// Some worked values. In payload_over_255_bytes, uint64_t[31] is 248 bytes, and the extension
// uint64_t adds 8, making 256; extensions count toward the limit. 16777216 is 2^24, one past the
// largest id. Column 26 in field_without_name follows the 25 characters of <message id="1"
// name="A">. The binary bytes are given with an explicit length because they contain NULs, and
// "\x7F" "ELF" is split because E is a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionErrors,
    ::testing::Values(
        ErrorCase{"unclosed_element", kOpen + "<message id=\"1\" name=\"A\">\n  <field type=\"uint8_t\" name=\"x\">\n" + kClose,
                  {"bad.xml:5:3: mismatched tag"}},
        ErrorCase{"unknown_field_type", kOpen + "<message id=\"1\" name=\"A\">\n  <field type=\"uint7_t\" name=\"x\"/>\n</message>\n" + kClose,
                  {"bad.xml:4:3: unknown field type 'uint7_t'"}},
        ErrorCase{"version_type_as_array", kOpen + "<message id=\"1\" name=\"A\">\n  <field type=\"uint8_t_mavlink_version[2]\" name=\"v\"/>\n</message>\n" + kClose,
                  {"bad.xml:4:3: unknown field type 'uint8_t_mavlink_version[2]'"}},
        ErrorCase{"message_without_id", kOpen + "  <message name=\"A\"><field type=\"uint8_t\" name=\"x\"/></message>\n" + kClose,
                  {"bad.xml:3:3: <message> without an id attribute"}},
        ErrorCase{"message_without_name", kOpen + "<message id=\"4\"><field type=\"uint8_t\" name=\"x\"/></message>\n" + kClose,
                  {"bad.xml:3:1: <message> without a name attribute"}},
        ErrorCase{"field_without_type", kOpen + "<message id=\"1\" name=\"A\">\n    <field name=\"x\"/>\n</message>\n" + kClose,
                  {"bad.xml:4:5: <field> without a type attribute"}},
        ErrorCase{"field_without_name", kOpen + "<message id=\"1\" name=\"A\"><field type=\"char[3]\"/></message>\n" + kClose,
                  {"bad.xml:3:26: <field> without a name attribute"}},
        ErrorCase{"array_length_zero", kOpen + "<message id=\"1\" name=\"A\">\n<field type=\"char[0]\" name=\"x\"/>\n</message>\n" + kClose,
                  {"bad.xml:4:1: array length in field type 'char[0]' is not a number from 1 to 255"}},
        ErrorCase{"array_length_256", kOpen + "<message id=\"1\" name=\"A\">\n<field type=\"uint8_t[256]\" name=\"x\"/>\n</message>\n" + kClose,
                  {"bad.xml:4:1: array length in field type 'uint8_t[256]' is not a number from 1 to 255"}},
        ErrorCase{"array_length_not_a_number", kOpen + "<message id=\"1\" name=\"A\">\n<field type=\"char[x]\" name=\"x\"/>\n</message>\n" + kClose,
                  {"bad.xml:4:1: array length in field type 'char[x]' is not a number from 1 to 255"}},
        ErrorCase{"id_beyond_24_bits", kOpen + "<message id=\"16777216\" name=\"A\"><field type=\"uint8_t\" name=\"x\"/></message>\n" + kClose,
                  {"bad.xml:3:1: message id '16777216' is not a number from 0 to 16777215"}},
        ErrorCase{"payload_over_255_bytes",
                  kOpen + "<message id=\"1\" name=\"A\">\n<field type=\"uint64_t[31]\" name=\"x\"/>\n<extensions/>\n<field type=\"uint64_t\" name=\"y\"/>\n</message>\n" + kClose,
                  {"bad.xml:3:1: message A has a payload of 256 bytes; at most 255 fit in a frame"}},
        ErrorCase{"field_twice", kOpen + "<message id=\"1\" name=\"A\">\n<field type=\"uint8_t\" name=\"x\"/>\n<field type=\"int8_t\" name=\"x\"/>\n</message>\n" + kClose,
                  {"bad.xml:5:1: field 'x' appears twice in message A"}},
        ErrorCase{"same_id_twice", kOpen + "<message id=\"1\" name=\"A\"><field type=\"uint8_t\" name=\"x\"/></message>\n<message id=\"1\" name=\"B\"><field type=\"uint8_t\" name=\"x\"/></message>\n" + kClose,
                  {"bad.xml:4:1: B (1, CRC_EXTRA 102, length 1..1) conflicts with A (1, CRC_EXTRA 15, length 1..1) defined at bad.xml:3"}},
        ErrorCase{"not_mavlink", "<?xml version=\"1.0\"?>\n<svg/>\n", {"bad.xml:2:1: not a MAVLink definition file: the outermost element is <svg>, not <mavlink>"}},
        ErrorCase{"binary", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), {"bad.xml:1:1: not well-formed (invalid token)"}},
        ErrorCase{"empty", "", {"bad.xml:1:1: no element found"}},
        ErrorCase{"include_missing", "<mavlink>\n  <include>nowhere/x.xml</include>\n</mavlink>\n",
                  {"bad.xml:2:3: cannot read nowhere/x.xml: No such file or directory"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same id defined differently in two files: an error at the second, naming the first's
// file and line. Defined identically, it is simply known already.
TEST_F(DialectTest, ConflictsAcrossFilesNameBothPlaces) {
    Write("base.xml", kBaseXml);
    const std::string lab = Write("lab.xml", kLabXml);
    // Defines HEARTBEAT exactly as base.xml does, with the same fields, types and order, so it is
    // already known and raises no problem.
    const std::string same = Write("same.xml", R"(<mavlink><messages>
<message id="0" name="HEARTBEAT"><field type="uint8_t" name="type"/><field type="uint8_t" name="autopilot"/>
<field type="uint8_t" name="base_mode"/><field type="uint32_t" name="custom_mode"/>
<field type="uint8_t" name="system_status"/><field type="uint8_t_mavlink_version" name="mavlink_version"/></message>
</messages></mavlink>)");
    // Here LAB_SAMPLE renames altitude to height. Types are unchanged, so the lengths stay 14..19,
    // but CRC_EXTRA becomes 227 (kLabSampleRenamedCrcExtra) against 117. The HEARTBEAT with id 999
    // shares only its name with id 0 and is still reported.
    const std::string other = Write("other.xml", R"(<mavlink><messages>
  <message id="200" name="LAB_SAMPLE">
    <field type="int16_t" name="temperature"/><field type="float" name="pressure"/><field type="uint16_t" name="humidity"/>
    <field type="int32_t" name="height"/><field type="uint8_t" name="state"/><field type="int8_t" name="trend"/>
    <extensions/><field type="uint32_t" name="uptime"/><field type="uint8_t" name="quality"/>
  </message>
  <message id="999" name="HEARTBEAT"><field type="uint8_t" name="x"/></message>
</messages></mavlink>)");
    mavlink::MessageTable table;
    std::vector<std::string> problems;
    Read({lab, same, other}, table, problems);
    EXPECT_EQ(problems,
              (std::vector<std::string>{
                  "other.xml:2:3: LAB_SAMPLE (200, CRC_EXTRA 227, length 14..19) conflicts with LAB_SAMPLE (200, CRC_EXTRA "
                  "117, length 14..19) defined at base.xml:19",
                  "other.xml:7:3: HEARTBEAT (999, CRC_EXTRA 157, length 1..1) conflicts with HEARTBEAT (0, CRC_EXTRA 50, "
                  "length 9..9) defined at base.xml:10"}));
}

// A table as --crc-extra prints it reads back; a bad line is an error at its line; a table
// that disagrees with a definition names both places.
TEST_F(DialectTest, CrcTableReadsBackAndReportsItsLines) {
    std::string text = "# made-up dialect\n\n";
    // The lines are written through FormatTableLine, so the reader is checked against the writer's
    // own format, with an empty place for each entry.
    for (const Expected& e : {kHeartbeat, kLabSample, kLabWide})
        text += mavlink::FormatTableLine({e.id, e.name, e.crcExtra, e.minLength, e.maxLength, {}}, "ignored \x01") + "\n";
    // Written by hand with a CRLF ending, which must be accepted; LAB_EMPTY comes back with a
    // maximum length of 1.
    text += "202\tLAB_EMPTY\t10\t0\t1\r\n";
    const std::string good = Write("good.tsv", text);
    mavlink::MessageTable table;
    mavlink::Problems problems;
    mavlink::ReadCrcTable(good, table, problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_NE(table.Find(kLabWide.id), nullptr);
    EXPECT_EQ(table.Find(kLabWide.id)->crcExtra, kLabWide.crcExtra);
    EXPECT_EQ(table.Find(kLabEmpty.id)->maxLength, 1);
    EXPECT_EQ(table.Find(kLabSample.id)->where.line, 4U);

    // Each line holds one fault: a CRC_EXTRA that differs from good.tsv's, spaces instead of tabs,
    // an id of 2^24, a space in the name, a crc_extra of 256, and a minimum larger than the
    // maximum. The closing blank line reports nothing.
    const std::string bad = Write("bad.tsv",
                                  "0\tHEARTBEAT\t51\t9\t9\n"
                                  "1 X 2 3 4\n"
                                  "16777216\tX\t1\t1\t1\n"
                                  "7\tX Y\t1\t1\t1\n"
                                  "7\tX\t256\t1\t1\n"
                                  "7\tX\t1\t3\t2\n"
                                  "\n");
    std::vector<std::string> described;
    mavlink::ReadCrcTable(bad, table, problems);
    // Drops only the leading folder and its slash. The place that a conflict names keeps its full
    // path, hence the "+ good" in the expected text.
    for (const auto& p : problems) described.push_back(mavlink::DescribeProblem(p, Plain).substr(dir_.string().size() + 1));
    EXPECT_EQ(described,
              (std::vector<std::string>{
                  "bad.tsv:1: HEARTBEAT (0, CRC_EXTRA 51, length 9..9) conflicts with HEARTBEAT (0, CRC_EXTRA 50, length "
                  "9..9) defined at " + good + ":3",
                  "bad.tsv:2: expected msgid, name, crc_extra, min_len and max_len separated by tabs",
                  "bad.tsv:3: msgid is not a number from 0 to 16777215",
                  "bad.tsv:4: the name is not a name of letters, digits and '_'",
                  "bad.tsv:5: crc_extra is not a number from 0 to 255",
                  "bad.tsv:6: min_len and max_len are not lengths from 0 to 255, the first no larger than the second"}));
}

}  // namespace
