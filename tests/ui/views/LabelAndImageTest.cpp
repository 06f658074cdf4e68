/*
 * Checks text fitting and drawing in labels, image lookup by name, image placement and frame
 * animation, and paging in a scroll view. The label expectations rest on fixed character metrics,
 * so widths and line breaks can be worked out by hand. The image tests write small header-only PNG
 * files to a temporary folder and point the shared image library at it. They reset that library's
 * folders and contents at the end, because it outlives the test. Timed behaviour runs on the
 * fixture's clock, moved by advance.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "../UiTestFixture.h"
#include "support/TempFolder.h"
#include "ui/ImageLibrary.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/RecordingContext.h"
#include "ui/ScrollView.h"

using namespace ui;

class LabelAndImageTest : public UiTest {};

TEST_F(LabelAndImageTest, LabelShrinksOneLineToItsMinimumAndWrapsWhenAllowed) {
    Label label(Rect{0, 0, 60, 40});
    label.setFont(Font::bold(16));
    label.setText("Resuming");  // 8 characters: 76.8 points at 16
    // Text that is too wide keeps its full font size until adjusting is turned on.
    EXPECT_EQ(label.displayFont().size(), 16);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumFontSize(8);
    EXPECT_NEAR(label.displayFont().size(), 12.5, 0.1);  // 60 / (8 x 0.6)
    label.setMinimumScaleFactor(0.9f);  // the factor wins over the size
    // The factor sets the floor at 0.9 x 16 = 14.4, above the 12.5 that would fit, so the text
    // still overflows and is cut.
    EXPECT_NEAR(label.displayFont().size(), 14.4, 0.01);
    // At 14.4 a character is 8.64 wide. Six take 51.84 points and seven would take 60.48, just
    // over 60. The ellipsis is three bytes but one character, which leaves room for five letters.
    EXPECT_EQ(label.displayLines(), std::vector<std::string>{"Resum\xE2\x80\xA6"});  // 6 characters of 8.64

    Label two(Rect{0, 0, 60, 100});
    two.setFont(Font::system(10));
    two.setNumberOfLines(2);
    two.setText("one two three four five");
    // At size 10 a character takes 6 points, so a line holds ten. "three four" would fit exactly,
    // but more text follows on the last allowed line, so its final letter gives way to the
    // ellipsis.
    EXPECT_EQ(two.displayLines(), (std::vector<std::string>{"one two", "three fou\xE2\x80\xA6"}));
    // Zero means no limit on lines: "five" gets a third one, and three lines of 12 points give the
    // height of 36.
    two.setNumberOfLines(0);
    EXPECT_EQ(two.displayLines().size(), 3u);
    EXPECT_EQ(two.sizeThatFits({60, 0}), (Size{60, 36}));
}

TEST_F(LabelAndImageTest, LabelTextIsCentredVerticallyAndAlignedAcross) {
    Label label(Rect{0, 0, 100, 30});
    label.setFont(Font::system(10));
    label.setText("abc");
    label.setTextAlignment(TextAlignment::Right);
    label.setTextShadowColor(Color::black());
    label.setTextShadowOffset({0, 1});
    RecordingContext ctx;
    label.draw(ctx, label.bounds());
    auto texts = ctx.texts();
    ASSERT_EQ(texts.size(), 2u);  // shadow, then text
    // Three characters are 18 wide and 12 high. Right alignment gives x = 100 - 18 = 82, centring
    // gives y = (30 - 12) / 2 = 9, and the shadow drawn before it sits one point lower.
    EXPECT_EQ(ctx.ops[1].rect, (Rect{82, 9, 18, 12}));
    EXPECT_EQ(ctx.ops[0].rect.y(), 10);
}

TEST_F(LabelAndImageTest, ImagesResolveByNameWithTheDoubleSizeFileFirst) {
    const testsupport::TempFolder folder;
    const auto& dir = folder.path();
    // Writes just the first 24 bytes of a PNG: signature, IHDR length and name, then width and
    // height with the high byte first. No pixel data follows, so the sizes checked below must come
    // from the header.
    auto png = [](const std::filesystem::path& p, int w, int h) {
        unsigned char header[24] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        header[18] = (unsigned char)(w >> 8), header[19] = (unsigned char)w;
        header[22] = (unsigned char)(h >> 8), header[23] = (unsigned char)h;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<char*>(header), 24);
    };
    png(dir / "gps_green.png", 30, 20);
    png(dir / "gps_green@2x.png", 60, 40);
    png(dir / "table_top.png", 297, 9);
    std::ofstream(dir / "broken.png") << "not a png";
    auto& lib = ImageLibrary::shared();
    lib.setSearchFolders({dir.string()});
    Image green = Image::named("gps_green.png");
    // The 60 by 40 pixel @2x file is chosen over the plain one. At scale 2 it measures 30 by 20
    // points.
    EXPECT_EQ(green.size(), (Size{30, 20}));
    EXPECT_EQ(green.scale(), 2);
    EXPECT_EQ(Image::named("table_top").size(), (Size{297, 9}));  // the extension may be left out
    EXPECT_TRUE(Image::named("broken.png").isNull());
    EXPECT_TRUE(Image::named("missing.png").isNull());
    // The path leads up and back into the same folder, to a file that does exist. The null result
    // therefore comes from the form of the name, not from a missing file.
    EXPECT_TRUE(Image::named("../" + dir.filename().string() + "/table_top.png").isNull());  // no climbing out
    Image stretched = green.stretchable(10, 0);
    // A left cap of 10 leaves one point to stretch and the rest as the right cap: 30 - 10 - 1 =
    // 19. A top cap of 0 gives no bottom cap either.
    EXPECT_EQ(stretched.capInsets(), (EdgeInsets{0, 10, 0, 19}));
    lib.setSearchFolders({});
    lib.clear();
}

TEST_F(LabelAndImageTest, ImageFoldersAreListedOnceAndNestedNamesLookedUpOnDisk) {
    const testsupport::TempFolder folder("fw_ui_listed");
    const auto dir = folder.path();
    // The subfolder must exist before deep.png is written, since opening an output stream does not
    // create folders.
    std::filesystem::create_directories(dir / "sub");
    auto png = [](const std::filesystem::path& p, int w) {
        unsigned char header[24] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        // One byte each for width and height is enough here, as the widths used stay below 256.
        header[19] = (unsigned char)w, header[23] = 1;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<char*>(header), 24);
    };
    png(dir / "first.png", 10);
    auto& lib = ImageLibrary::shared();
    lib.setSearchFolders({dir.string()});
    EXPECT_EQ(Image::named("first.png").size().width, 10);
    EXPECT_TRUE(Image::named("later.png").isNull());
    png(dir / "later.png", 20);
    png(dir / "sub" / "deep.png", 30);
    EXPECT_TRUE(Image::named("later.png").isNull());  // the folder was listed before it came
    // deep.png was also written after the listing, yet it is found, because a name with a folder
    // in it is looked up on disk.
    EXPECT_EQ(Image::named("sub/deep.png").size().width, 30);
    // Clearing forgets the listing and the earlier miss but keeps the search folders, so later.png
    // is found without setting them again.
    lib.clear();
    EXPECT_EQ(Image::named("later.png").size().width, 20);
    lib.setSearchFolders({});
    lib.clear();
}

TEST_F(LabelAndImageTest, ImageViewPlacesByContentModeAndCyclesFrames) {
    ImageView iv(Rect{0, 0, 100, 50});
    iv.setImage(Image("icon", {20, 10}));
    // The 20 by 10 icon has the same 2:1 shape as the 100 by 50 view, so fitting and filling give
    // the same rectangle. Centred, it starts at (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20.
    struct Case {
        ContentMode mode;
        Rect expected;
    } cases[] = {
        {ContentMode::ScaleToFill, {0, 0, 100, 50}},
        {ContentMode::ScaleAspectFit, {0, 0, 100, 50}},
        {ContentMode::Center, {40, 20, 20, 10}},
        {ContentMode::TopLeft, {0, 0, 20, 10}},
        {ContentMode::BottomRight, {80, 40, 20, 10}},
    };
    for (auto& c : cases) {
        iv.setContentMode(c.mode);
        EXPECT_EQ(iv.imageRect(), c.expected) << int(c.mode);
    }
    iv.setAnimationImages({Image("a", {1, 1}), Image("b", {1, 1}), Image("c", {1, 1})});
    // The duration covers the whole round, so each of the three frames shows for 0.1 seconds.
    iv.setAnimationDuration(0.3);
    iv.setAnimationRepeatCount(1);
    iv.startAnimating();
    EXPECT_EQ(iv.displayedImage().name(), "a");
    advance(0.1);
    EXPECT_EQ(iv.displayedImage().name(), "b");
    advance(0.2);  // one round: done, back to the still image
    EXPECT_FALSE(iv.isAnimating());
    EXPECT_EQ(iv.displayedImage().name(), "icon");
}

TEST_F(LabelAndImageTest, PagingScrollViewSnapsToThePageAndTellsItsDelegate) {
    // Records delegate calls in order. "end+" stands for a drag after which the view goes on
    // moving by itself, "end" for one where it stops.
    struct Log : ScrollViewDelegate {
        std::vector<std::string> seen;
        void scrollViewWillBeginDragging(ScrollView&) override { seen.push_back("begin"); }
        void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool d) override { seen.push_back(d ? "end+" : "end"); }
        void scrollViewDidEndDecelerating(ScrollView& sv) override {
            seen.push_back("settled " + std::to_string(int(sv.contentOffset().x)));
        }
    };
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    auto sv = std::make_shared<ScrollView>(Rect{0, 0, 320, 200});
    root->addSubview(sv);
    sv->setContentSize({960, 200});
    sv->setPagingEnabled(true);
    auto log = std::make_shared<Log>();
    sv->setDelegate(log);
    // Drag by hand: the recognizer is fed as the window would.
    auto& pan = sv->panGestureRecognizer();
    // Each touch carries the phase Moved whichever method receives it; the test picks the stage by
    // calling touchesBegan, touchesMoved or touchesEnded.
    auto touch = [&](Point p) { return Touches{Touch{TouchPhase::Moved, p, p, 1, 0, sv.get(), root.get()}}; };
    pan.touchesBegan(touch({300, 100}));
    pan.touchesMoved(touch({200, 100}));
    pan.touchesMoved(touch({100, 100}));
    EXPECT_EQ(sv->contentOffset().x, 200);
    pan.touchesEnded(touch({100, 100}));
    // The snap is animated, so its full duration has to pass before the offset and the "settled"
    // call can be checked. From 200, page 1 at 320 is 120 away and page 0 is 200 away.
    advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(sv->contentOffset().x, 320);  // the nearer page
    EXPECT_EQ(log->seen, (std::vector<std::string>{"begin", "end+", "settled 320"}));
    sv->scrollRectToVisible({900, 0, 50, 50}, false);
    // The rectangle ends at 950, and 950 - 320 = 630 brings that edge to the right side of the
    // view. The furthest offset is 960 - 320 = 640.
    EXPECT_EQ(sv->contentOffset().x, 630);  // just far enough
    sv->scrollRectToVisible({2000, 0, 50, 50}, false);
    EXPECT_EQ(sv->contentOffset().x, 640);  // clamped to the content
}
