/*
 * Loads style sheets from YAML files and checks how imports, merging and errors behave. An import
 * reader lists the files in load order, a loader turns each text into a node tree, and the sheet
 * sorts the top-level entries into variables, whose names start with $, and styles. Later files
 * win, so most tests write a few small files and look at which value survived. Problems are
 * gathered in loadErrors() while the rest of the sheet still loads. The last test loads the
 * application's own sheet instead of scratch files.
 */
#include <unistd.h>

#include "StyleSheetTestSupport.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "app/stylesheet/KVStyleSheetImportReader.h"
#include "app/stylesheet/KVStyleSheetLoader.h"

namespace {

// Answers a marker for a null or non-scalar node, so the result of find() can be compared directly
// without a null check.
std::string text(const KVStyleNode* n) { return n && n->isScalar() ? n->text : "<none>"; }

// Drops folder and extension, which leaves the short name the test gave to write().
std::string fileName(const std::string& path) { return std::filesystem::path(path).stem().string(); }

using StyleSheetLoading = StyleSheetFolder;

TEST_F(StyleSheetLoading, ImportsComeFirstDepthFirstAndEachFileOnce) {
    write("D", "$who: D\n");
    write("B", "#import D\n$who: B\n");
    write("C", "#import D\n");
    // The second import is indented and followed by a comment; both must be accepted.
    std::string a = write("A", "#import B\n  #import C   # the second one\nplain: {x: '1'}\n");

    KVStyleSheetImportReader reader;
    std::vector<std::string> order;
    for (const auto& f : reader.parseImports(a)) order.push_back(fileName(f));
    // A leads to B, and B to D, so D and B come first. C also imports D, which is already listed,
    // so just C is added, and A follows its imports.
    EXPECT_EQ(order, (std::vector<std::string>{"D", "B", "C", "A"}));

    KVStyleSheet sheet(a);
    EXPECT_EQ(text(&sheet.variablesDict().at("$who")), "B");  // B loads after D
    EXPECT_TRUE(sheet.loadErrors().empty());
    // $who is counted once although two files define it; plain is the one style.
    EXPECT_TRUE(logged("Style > parsed 1 variables and 1 styles ("));
}

TEST_F(StyleSheetLoading, ImportLineReading) {
    struct Case {
        const char* line;
        const char* name;
    } cases[] = {
        {"#import base", "base"},
        {"#import base # shared colours", "base"},
        {"#import base#no blank", "base"},
        {"#importbase", ""},
        {"# import base", ""},
        {"#import ", ""},
        {"#import    # only a comment", ""},
    };
    // The name ends at a blank or a #. An empty result means the line is no import: the keyword
    // needs a blank after it, allows none after the #, and a bare comment is not a name.
    for (const auto& c : cases)
        EXPECT_EQ(KVStyleSheetImportReader::importNameFromLine(c.line), c.name) << c.line;
}

TEST_F(StyleSheetLoading, LaterFilesMergeIntoStylesAndReplaceVariables) {
    // Variables are replaced whole, while styles merge key by key: header keeps font from this
    // file, takes the new textColor and gains alpha.
    write("base", "$tint: '0x000000'\nheader: {textColor: '0x111111', font: '12'}\nkept: {a: '1'}\n");
    std::string top = write("top",
                            "#import base\n"
                            "$tint: '0xFFFFFF'\n"
                            "header: {textColor: '0x222222', alpha: '0.5'}\n"
                            "ordered:\n  - textColor: '0x01'\n  - textColor: '0x02'\n  - [ignored]\n  - {}\n"
                            "empty: ''\n");
    KVStyleSheet sheet(top);
    EXPECT_EQ(text(&sheet.variablesDict().at("$tint")), "0xFFFFFF");
    const KVStyleNode* header = sheet.getStyleObject("header");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(text(header->find("textColor")), "0x222222");
    EXPECT_EQ(text(header->find("font")), "12");
    EXPECT_EQ(text(header->find("alpha")), "0.5");
    const KVStyleNode* ordered = sheet.getStyleObject("ordered");
    ASSERT_NE(ordered, nullptr);
    // A style written as a list of mappings is folded into one, where the later textColor wins.
    // The nested list and the empty mapping add nothing.
    EXPECT_EQ(ordered->entries.size(), 1u);
    EXPECT_EQ(text(ordered->find("textColor")), "0x02");
    // The empty style is ignored when used and stays in the table.
    EXPECT_EQ(sheet.getStyleObject("empty"), nullptr);
    EXPECT_EQ(sheet.stylesDict().count("empty"), 1u);
}

TEST_F(StyleSheetLoading, SequenceAtTopLevelAndScalarStyles) {
    // A top-level list of one-entry mappings is read like a single mapping; the item that is
    // itself a list is passed over.
    std::string f = write("seq", "- $v: '3'\n- one: {a: '1'}\n- two: scalar\n- [not, a, mapping]\n");
    KVStyleSheet sheet(f);
    EXPECT_EQ(text(&sheet.variablesDict().at("$v")), "3");
    EXPECT_NE(sheet.getStyleObject("one"), nullptr);
    // The scalar style is stored at load and removed by the first lookup, so the order of these
    // three checks matters. An empty style, in contrast, stays in the table.
    EXPECT_EQ(sheet.stylesDict().count("two"), 1u);
    EXPECT_EQ(sheet.getStyleObject("two"), nullptr);  // a scalar style is dropped when first used
    EXPECT_EQ(sheet.stylesDict().count("two"), 0u);
}

TEST_F(StyleSheetLoading, ResourceNamesResolveInTheBundle) {
    // The fixture makes the scratch folder the bundle too, so the bare names colours and app
    // resolve to the files written here.
    write("colours", "$main: '0x102030'\n");
    std::string f = write("app", "#import colours\n#import nowhere\n");
    KVStyleSheet byPath(f);
    EXPECT_EQ(byPath.variablesDict().count("$main"), 1u);
    KVStyleSheet byName("app");  // the resource name without ".yaml"
    EXPECT_EQ(byName.variablesDict().count("$main"), 1u);
    EXPECT_TRUE(byName.loadErrors().empty());  // a name that resolves to nothing is skipped
}

TEST_F(StyleSheetLoading, ImportCyclesAreReportedAndNotFollowed) {
    // Two kinds of cycle: a file that imports itself, and a pair that import each other.
    write("self", "#import self\n$s: '1'\n");
    write("ping", "#import pong\n$ping: '1'\n");
    write("pong", "#import ping\n$pong: '1'\n");
    std::string top = write("top", "#import self\n#import ping\n");

    KVStyleSheet sheet(top);
    EXPECT_EQ(sheet.variablesDict().count("$s"), 1u);
    EXPECT_EQ(sheet.variablesDict().count("$ping"), 1u);
    EXPECT_EQ(sheet.variablesDict().count("$pong"), 1u);
    // One error per cycle: self meets itself, and pong meets ping while ping is still being read.
    // The import that closes the cycle is skipped, but the files' own entries load.
    ASSERT_EQ(sheet.loadErrors().size(), 2u);
    EXPECT_NE(sheet.loadErrors()[0].find("import cycle"), std::string::npos);
    EXPECT_TRUE(logged("import cycle"));

    KVStyleSheetImportReader reader;
    std::vector<std::string> order;
    for (const auto& f : reader.parseImports(top)) order.push_back(fileName(f));
    // Top goes to self first. Then ping leads to pong, whose import of ping is refused, so pong
    // finishes before ping.
    EXPECT_EQ(order, (std::vector<std::string>{"self", "pong", "ping", "top"}));
}

TEST_F(StyleSheetLoading, MalformedFilesAreReportedAndTheRestLoads) {
    // Neither the brace nor the bracket is closed. A syntax error discards the whole file, so even
    // good, which comes before the bad line, is absent.
    write("broken", "good: {a: '1'\nbad: [\n");
    std::string top = write("top", "#import broken\nfine: {b: '2'}\n");
    KVStyleSheet sheet(top);
    ASSERT_EQ(sheet.loadErrors().size(), 1u);
    // The message must name the file and the line, because the error comes from an import and not
    // from the file the caller opened.
    EXPECT_NE(sheet.loadErrors()[0].find("broken.yaml"), std::string::npos);
    EXPECT_NE(sheet.loadErrors()[0].find("line"), std::string::npos);
    EXPECT_EQ(sheet.getStyleObject("good"), nullptr);
    EXPECT_NE(sheet.getStyleObject("fine"), nullptr);
}

TEST_F(StyleSheetLoading, ConflictingStyleShapesKeepTheStoredOne) {
    // Here mixed is a list of mappings, and the importing file gives it as a plain mapping. The
    // two are not merged: the first shape stays, one error is added, and other still gains y.
    write("first", "mixed:\n  - a: '1'\nother: {x: '1'}\n");
    std::string top = write("top", "#import first\nmixed: {b: '2'}\nother: {y: '2'}\n");
    KVStyleSheet sheet(top);
    const KVStyleNode* mixed = sheet.getStyleObject("mixed");
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(text(mixed->find("a")), "1");
    EXPECT_EQ(mixed->find("b"), nullptr);
    const KVStyleNode* other = sheet.getStyleObject("other");  // the rest of the file still merges
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(text(other->find("y")), "2");
    EXPECT_EQ(sheet.loadErrors().size(), 1u);
}

TEST_F(StyleSheetLoading, YamlReaderEdgeCases) {
    KVStyleSheetLoader loader;
    // Empty text is no error: there is simply no document.
    EXPECT_FALSE(loader.loadYamlString("").firstDocument);
    EXPECT_TRUE(loader.loadYamlString("").error.empty());
    // Only the first document counts; every scalar is text.
    auto two = loader.loadYamlString("a: 1\n---\nb: 2\n");
    ASSERT_TRUE(two.firstDocument);
    EXPECT_EQ(text(two.firstDocument->find("a")), "1");
    EXPECT_EQ(two.firstDocument->find("b"), nullptr);
    // An alias is expanded into a node that can be searched like the original.
    auto aliases = loader.loadYamlString("base: &b {x: '1'}\ncopy: *b\n");
    ASSERT_TRUE(aliases.firstDocument);
    EXPECT_EQ(text(aliases.firstDocument->find("copy")->find("x")), "1");
    // Nested aliases that would grow to billions of nodes are refused, not expanded.
    std::string bomb = "a: &a ['x','x','x','x','x','x','x','x','x','x']\n";
    char prev = 'a';
    // Each line refers ten times to the one before it, with prev one letter behind c. Line a holds
    // 10 items, b stands for 100, and j, the tenth, for 10 to the power of 10, all from a short
    // text.
    for (char c = 'b'; c <= 'j'; ++c, ++prev)
        bomb += std::string(1, c) + ": &" + c + " [*" + prev + ",*" + prev + ",*" + prev + ",*" + prev +
                ",*" + prev + ",*" + prev + ",*" + prev + ",*" + prev + ",*" + prev + ",*" + prev + "]\n";
    auto refused = loader.loadYamlString(bomb);
    EXPECT_FALSE(refused.firstDocument);
    EXPECT_NE(refused.error.find("too large"), std::string::npos);
    // Well-formed brackets, but 500 levels deep: the loader has a depth limit and reports it as an
    // error.
    auto deep = loader.loadYamlString(std::string(500, '[') + std::string(500, ']'));
    EXPECT_FALSE(deep.firstDocument);
    EXPECT_FALSE(deep.error.empty());
}

TEST_F(StyleSheetLoading, MissingFileGivesAnEmptySheetAndTheGlobalDefaultExists) {
    // A path with no file behind it gives an empty sheet and still writes the summary line.
    FennowlarkStylesheet sheet(dir_.string() + "/nothing.yaml");
    EXPECT_TRUE(sheet.stylesDict().empty());
    EXPECT_TRUE(logged("Style > parsed 0 variables and 0 styles"));
    auto global = KVStyleSheet::globalStyleSheet();
    ASSERT_NE(global, nullptr);
    // Repeated calls answer the same sheet object.
    EXPECT_EQ(global, KVStyleSheet::globalStyleSheet());
}

TEST_F(StyleSheetLoading, ReloadRereadsTheFiles) {
    std::string f = write("live", "$v: '1'\n");
    KVStyleSheet sheet(f);
    // Writes over the same file, so the path the sheet was built with now has new content.
    write("live", "$v: '2'\n$w: '3'\n");
    sheet.reload();
    EXPECT_EQ(text(&sheet.variablesDict().at("$v")), "2");
    // Two entries, $v and $w: the reload brings in the added variable as well as the changed
    // value.
    EXPECT_EQ(sheet.variablesDict().size(), 2u);
}

}  // namespace

namespace {

// Uses no fixture, so the name must resolve in the real resource folders; StyleSheetFolder
// restores those in its tear-down.
TEST(ApplicationStyleSheet, LoadsCleanlyWithTheStylesScreensAskFor) {
    std::vector<std::string> lines;
    // The sink refers to a local vector, so it is removed straight after the load, before that
    // vector goes out of scope.
    KVStyleSheetLogger::defaultLogger().setSink([&](const std::string& l) { lines.push_back(l); });
    FennowlarkStylesheet sheet(KVStyleSheetTools::getFullFilePath("FennowlarkStylesheet"));
    KVStyleSheetLogger::defaultLogger().setSink(nullptr);
    EXPECT_TRUE(sheet.loadErrors().empty());
    // Dropping or renaming one of these styles in the sheet fails here with the style's name; a
    // style that is present but empty or scalar fails too.
    for (const char* style :
         {"General.tableView.cell", "General.tableView.cell2", "General.tableView.headerLabel",
          "General.tableViewController", "General.tableView", "KVMusicPickerController", "KVPlaylistPickerController",
          "AdditionalSessionInfoViewController", "KVURoutesMainViewController", "KVURoutesSearch.navigationBar",
          "KVURoutesSearch.pullToRefreshView", "KVURoutesSearchViewController",
          "KVURoutesSearchViewController.mapOrListToolbarButton", "KVURoutesSearchViewController.sportTypeFilterButton",
          "KVURoutesSearchViewController.distanceFilterButton", "KVURoutesSearchViewController.elevationFilterButton",
          "KVUNoRouteViewController", "KVLoginModuleViewController", "TermsOfServiewViewController",
          "SocialNetworkSettingsTableViewController", "KVUMyFitnessPalViewController",
          "LiveTrackingSettingsViewController"})
        EXPECT_NE(sheet.getStyleObject(style), nullptr) << style;
    for (const char* variable : {"$mainColor", "$mainTintColor", "$mainUIColor", "$headerTitleColor",
                                 "$headerTitleShadowColor"}) {
        auto object = sheet.objectForVariableName(variable);
        // Stops at the first variable without a value, since the next line dereferences the
        // object.
        ASSERT_NE(object, nullptr) << variable;
        EXPECT_TRUE(object->isColor()) << variable;
    }
    EXPECT_EQ(sheet.getMainColor()->color.describe(), ui::Color::rgb255(65, 46, 34).describe());
}

}  // namespace
