/*
 * Turns style-sheet texts into typed objects and compares the results: function form, nil and
 * variables, images with caps, colours, enum names, booleans and numbers. The fixture writes a
 * small sheet of variables, registers three images and builds the sheet from the written path;
 * convert() then sends a text through the sheet's argument processor and answers its description.
 * Images, search folders and the tall-screen flag live in process-wide objects, so they are reset
 * around each test. Later tests check the helpers directly and that a variable keeps one converted
 * object until the sheet is reloaded.
 */
#include <unistd.h>

#include "StyleSheetTestSupport.h"
#include "app/stylesheet/KVDefaultStyleSheet.h"
#include "app/stylesheet/KVStyleSheetArgumentConverter.h"
#include "app/stylesheet/KVStyleSheetArgumentHelper.h"
#include "app/stylesheet/KVStyleSheetArgumentValue.h"
#include "ui/ImageLibrary.h"
#include "ui/Screen.h"

namespace {

class ArgumentConversion : public StyleSheetFolder {
protected:
    void SetUp() override {
        // The base set-up must run first: write() below needs the scratch folder it creates.
        StyleSheetFolder::SetUp();
        ui::ImageLibrary::shared().clear();
        ui::ImageLibrary::shared().registerImage(ui::Image("knob.png", {40, 30}));
        ui::ImageLibrary::shared().registerImage(ui::Image("bar-568h", {10, 10}));
        ui::ImageLibrary::shared().registerImage(ui::Image("bar.png", {10, 8}));
        // $mainUIColor takes two steps to reach a colour: $mainColor, then 0x336699. $self refers
        // to itself, $ping and $pong to each other, and $list is not a scalar, so these four have
        // no value to convert to.
        sheet_ = std::make_unique<KVDefaultStyleSheet>(write("vars",
                                                             "$mainColor: '0x336699'\n"
                                                             "$mainUIColor: $mainColor\n"
                                                             "$self: $self\n"
                                                             "$ping: $pong\n"
                                                             "$pong: $ping\n"
                                                             "$list: [a, b]\n"
                                                             "$knob: knob.png\n"));
    }
    void TearDown() override {
        // TallScreenVariant leaves the screen tall and the search folders on the scratch folder,
        // so both go back to their usual values before the base tear-down lets go of that folder.
        ui::ImageLibrary::shared().clear();
        ui::Screen::main().setTall(false);
        ui::ImageLibrary::shared().setSearchFolders({std::string(FENNOWLARK_RESOURCES_DIR),
                                                     std::string(FENNOWLARK_RESOURCES_DIR) + "/images"});
        StyleSheetFolder::TearDown();
    }
    // The description carries both kind and value, so one string comparison tells number(1) from
    // bool(YES).
    std::string convert(const std::string& t) {
        return sheet_->argumentProcessor()->convertArgumentToObject(t).describe();
    }
    std::unique_ptr<KVDefaultStyleSheet> sheet_;
};

// Expected colours go through the same Color::describe() as the results, so the cases do not
// depend on how floats are printed.
std::string rgba(float r, float g, float b, float a) { return "color(" + ui::Color(r, g, b, a).describe() + ")"; }

TEST_F(ArgumentConversion, EveryRule) {
    // The colour expected for hex text with an unsupported digit count: 0x123 has three digits and
    // 0x1234567 seven, while six and eight are read as written.
    const std::string pink = rgba(250 / 255.f, 175 / 255.f, 190 / 255.f, 1);
    // With eight hex digits the last two are alpha: 0x11223380 gives 0x80, or 128 / 255.
    // UIControlStateReserved is 4278190080, above the signed 32-bit maximum, so the number must
    // not pass through an int. Commas count only as thousands separators: 1,234.5 is a number,
    // 12,34 is nil.
    struct Case {
        std::string text, expected;
    } cases[] = {
        // function form
        {"pattern(knob.png)", "pattern(knob.png)"},
        {"  pattern(knob.png)  ", "pattern(knob.png)"},
        {"pattern(missing.png)", "nil"},      // no image: on through the rules, a number it is not
        {"shade(knob.png)", "nil"},           // only "pattern" is a function
        {"Pattern(knob.png)", "nil"},         // the name is matched exactly
        // nil and variables
        {"nil", "nil"},
        {"$mainColor", rgba(0x33 / 255.f, 0x66 / 255.f, 0x99 / 255.f, 1)},
        {"$mainUIColor", rgba(0x33 / 255.f, 0x66 / 255.f, 0x99 / 255.f, 1)},
        {"$knob", "image(knob.png)"},
        {"$undefined", "nil"},
        {"$self", "nil"},
        {"$ping", "nil"},
        {"$list", "nil"},
        // images
        {"knob.png", "image(knob.png)"},
        {"knob.PNG", "nil"},                  // the suffix is case-sensitive
        {"missing.png", "nil"},
        // colours
        {"0x112233", rgba(0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f, 1)},
        {"0X112233", rgba(0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f, 1)},
        {"0x11223380", rgba(0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f, 128 / 255.f)},
        {"0xFFFFFFFF", rgba(1, 1, 1, 1)},
        {"0x123", pink},
        {"0x1234567", pink},
        // enums (exact names)
        {"NSTextAlignmentCenter", "number(1)"},
        {"UIControlStateSelected", "number(4)"},
        {"UIControlStateReserved", "number(4278190080)"},
        {"nstextalignmentcenter", "nil"},
        // booleans
        {"YES", "bool(YES)"}, {"yes", "bool(YES)"}, {"y", "bool(YES)"}, {"t", "bool(YES)"},
        {"True", "bool(YES)"}, {"no", "bool(NO)"}, {"F", "bool(NO)"}, {"false", "bool(NO)"},
        {"N", "bool(NO)"}, {"yesno", "nil"}, {"tr", "nil"},
        // numbers, en_US
        {"1", "number(1)"}, {"0", "number(0)"}, {"-2.5", "number(-2.5)"}, {".5", "number(0.5)"},
        {"1,234.5", "number(1234.5)"}, {"12,34", "nil"}, {"1.2.3", "nil"}, {"1,5", "nil"},
        {"abc", "nil"}, {"", "nil"}, {"12px", "nil"},
    };
    // The text is printed in quotes so that a failing empty or padded case can be recognised.
    for (const auto& c : cases) EXPECT_EQ(convert(c.text), c.expected) << "\"" << c.text << "\"";
    EXPECT_TRUE(logged("$self is defined in terms of itself"));
}

TEST_F(ArgumentConversion, ImageCaps) {
    // Takes just the image out of the converted object; when the text yields no image this is a
    // null image, as the last check shows.
    auto image = [&](const std::string& t) {
        return sheet_->argumentProcessor()->convertArgumentToObject(t).image;
    };
    // Two numbers are the left cap width and the top cap height, in that order.
    ui::Image two = image("(20 12) knob.png");
    EXPECT_TRUE(two.isStretchable());
    EXPECT_EQ(two.leftCapWidth(), 20);
    EXPECT_EQ(two.topCapHeight(), 12);
    // Four numbers fill the edge insets in their own order. The blank before the parenthesis and
    // the lack of one after it make no difference.
    ui::Image four = image(" (1 2 3 4)knob.png");
    EXPECT_TRUE(four.isStretchable());
    EXPECT_EQ(four.capInsets(), (ui::EdgeInsets{1, 2, 3, 4}));
    // Three numbers match neither form: the caps are dropped and the plain image is still found.
    ui::Image three = image("(1 2 3) knob.png");
    EXPECT_FALSE(three.isNull());
    EXPECT_FALSE(three.isStretchable());
    EXPECT_EQ(image("(1 2) missing.png").isNull(), true);
}

TEST_F(ArgumentConversion, TallScreenVariant) {
    // The extension and an existing @2x are removed before the suffix is added, so all three
    // spellings lead to one name.
    EXPECT_EQ(KVStyleSheetArgumentConverter::tallVariantName("bar.png"), "bar-568h@2x");
    EXPECT_EQ(KVStyleSheetArgumentConverter::tallVariantName("bar@2x.png"), "bar-568h@2x");
    EXPECT_EQ(KVStyleSheetArgumentConverter::tallVariantName("bar"), "bar-568h@2x");
    // Files with PNG headers: the tall phone takes the "-568h@2x" file, the other the plain one.
    auto png = [&](const std::string& name, int w, int h) {
        unsigned char head[24] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        // Width goes to bytes 16 to 19 and height to 20 to 23, highest byte first: 640 is 0x280
        // and becomes 00 00 02 80.
        for (int i = 0; i < 4; ++i) {
            head[16 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
            head[20 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
        }
        // Binary mode keeps the 0x0d and 0x0a bytes untouched. The temporary stream closes at the
        // end of the statement, so the file is complete before a lookup reads it.
        std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(head), sizeof head);
    };
    png("splash.png", 320, 480);
    png("splash-568h@2x.png", 640, 1136);
    ui::ImageLibrary::shared().setSearchFolders({dir_.string()});
    EXPECT_EQ(convert("splash.png"), "image(splash.png)");
    // Switched between two conversions of the same text, so the different result comes from the
    // screen alone.
    ui::Screen::main().setTall(true);
    auto tall = sheet_->argumentProcessor()->convertArgumentToObject("splash.png").image;
    EXPECT_EQ(tall.name(), "splash-568h");
    // The file is 640 by 1136 pixels; @2x halves that to 320 by 568 points, and the image's name
    // loses the @2x as well.
    EXPECT_EQ(tall.size(), (ui::Size{320, 568}));
    // Registered again after the change of search folders, so this check does not depend on
    // whether earlier images survive it.
    ui::ImageLibrary::shared().registerImage(ui::Image("knob.png", {40, 30}));
    EXPECT_EQ(convert("knob.png"), "image(knob.png)");  // no variant: the image itself
}

TEST_F(ArgumentConversion, FunctionFormAndHelpers) {
    // The split is at the last opening parenthesis, which leaves the earlier pair inside the name.
    auto fn = KVStyleSheetArgumentValue::parse("a(b)(c)");
    ASSERT_TRUE(fn);
    EXPECT_EQ(fn->methodName, "a(b)");
    EXPECT_EQ(fn->methodArgument, "c");
    // Name and argument must both be non-empty.
    EXPECT_FALSE(KVStyleSheetArgumentValue::parse("()"));
    EXPECT_FALSE(KVStyleSheetArgumentValue::parse("a()"));
    EXPECT_FALSE(KVStyleSheetArgumentValue::parse("(b)"));
    // Text after the closing parenthesis rules the function form out, which leaves cap prefixes to
    // the image rule.
    EXPECT_FALSE(KVStyleSheetArgumentValue::parse("(1 2) x.png"));
    // The 0x prefix is optional and empty text reads as zero.
    EXPECT_EQ(KVStyleSheetArgumentHelper::hexIntValue(""), 0u);
    EXPECT_EQ(KVStyleSheetArgumentHelper::hexIntValue("0x1f"), 0x1fu);
    EXPECT_EQ(KVStyleSheetArgumentHelper::hexIntValue("ff"), 0xffu);
    // The colon is added only when the name does not end in one.
    EXPECT_EQ(KVStyleSheetArgumentHelper::postProcessSelectorName("setTint"), "setTint:");
    EXPECT_EQ(KVStyleSheetArgumentHelper::postProcessSelectorName("setTint:"), "setTint:");
}

TEST_F(ArgumentConversion, VariablesForScreensAreConvertedOnce) {
    auto first = sheet_->objectForVariableName("$mainUIColor");
    auto second = sheet_->objectForVariableName("$mainUIColor");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);  // the identical object
    // Equal because $mainUIColor is defined as $mainColor in the fixture's sheet.
    EXPECT_EQ(sheet_->getMainColor()->describe(), first->describe());
    // The fixture's sheet has no $mainTintColor, and the getter answers null instead of a default
    // colour.
    EXPECT_EQ(sheet_->getMainTintColor(), nullptr);
    EXPECT_EQ(sheet_->objectForVariableName("$self"), nullptr);
    EXPECT_EQ(sheet_->objectForVariableName("$list"), nullptr);
    sheet_->reload();  // a new load converts again
    EXPECT_NE(sheet_->objectForVariableName("$mainUIColor"), first);
}

}  // namespace
