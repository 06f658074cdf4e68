// The login module painted offscreen with its own drawings: the start screen, the login screen
// with the re-login notice, every registration step, the terms page, the password reset and
// the social re-login overlay.
#include <gtest/gtest.h>

#include "support/PixelChecks.h"

#include <QImage>

#include "app/elements/KVLargeButton.h"
#include "app/login/KVForgotPasswordViewController.h"
#include "app/login/KVLoginStartViewController.h"
#include "app/login/KVLoginModuleViewController.h"
#include "app/login/KVRegisterEmailViewController.h"
#include "app/login/KVRegisterNameViewController.h"
#include "app/login/KVRegisterUserInfoViewController.h"
#include "app/login/ReconnectToFBViewController.h"
#include "app/login/TermsOfServiceViewController.h"
#include "app/styling/KVUINavigationController.h"
#include "support/login/LoginModuleOnScreen.h"
#include "ui/AlertView.h"
#include "ui/PickerView.h"
#include "ui/TextMeasurer.h"
#include "ui/qt/QtRenderer.h"

namespace loginpictures {

class LoginPictures : public logintest::LoginModuleOnScreen {
protected:
    void TearDown() override {
        for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        LoginModuleOnScreen::TearDown();
    }
    void settle() override {
        LoginModuleOnScreen::settle();
        layoutAll(*window);
    }
    static void layoutAll(ui::View& v) {
        v.layoutIfNeeded();
        for (const auto& sub : v.subviews()) layoutAll(*sub);
    }
    QImage picture(const std::string& name) {
        const std::string path = pixels::picturePath(name);
        EXPECT_TRUE(ui::qt::renderToPng(*window, path, 2));
        return QImage(QString::fromStdString(path));
    }
    // Not the blank page: the point carries a drawing (an image or text).
    static bool painted(const QImage& image, int x, int y, const QColor& blank) {
        return image.pixelColor(x * 2, y * 2) != blank;
    }
};

TEST_F(LoginPictures, StartAndLoginScreens) {
    openModule(KVLoginModuleViewController::kModeStart);
    QImage start = picture("login-start");
    ASSERT_FALSE(start.isNull());
    // The title drawing and the three tiles, each with its icon, over the background.
    EXPECT_LT(start.pixelColor(76 * 2, 125 * 2).lightness(), 120);  // the title drawing's left wheel
    const QColor facebookIcon = start.pixelColor(55 * 2, 214 * 2);
    EXPECT_GT(facebookIcon.blue(), facebookIcon.red() + 40);
    // Each tile's title reads on its picture: the social one white on the network's blue (its
    // own picture, from the screen's style), the others dark grey on the light one. The white
    // title is plain letters: no pixel of it is darker than its ground (no outline).
    auto* startScreen = module->startViewController().get();
    ASSERT_TRUE(startScreen);
    for (KVLargeButton* tile : {startScreen->fbButton().get(), startScreen->emailButton().get(), startScreen->lgButton().get()}) {
        const ui::Label& title = *tile->titleLabel();
        SCOPED_TRACE(title.text());
        const ui::Rect words = title.convertRectTo(title.bounds(), nullptr);
        const ui::View& picture = *tile->backgroundImageView();
        // The ground just right of the words, on the title's middle line.
        const float textEnd = words.x() + ui::TextMeasurer::current().width(title.text(), title.font());
        ASSERT_LT(textEnd + 6, picture.convertRectTo(picture.bounds(), nullptr).maxX());
        const QColor ground = pixels::atPoint(start, textEnd + 6, words.midY());
        const ui::Color c = title.textColor();
        const QColor letters = QColor::fromRgbF(c.r, c.g, c.b);
        EXPECT_GE(pixels::contrast(letters, ground), 4.5) << letters.name().toStdString() << " on " << ground.name().toStdString();
        if (letters.lightness() < ground.lightness()) continue;
        int outline = 0;
        for (int y = int(words.y() * 2); y < int(words.maxY() * 2); ++y)
            for (int x = int(words.x() * 2); x < int(textEnd * 2); ++x)
                outline += start.pixelColor(x, y).lightness() < ground.lightness() - 30;
        EXPECT_EQ(outline, 0);
    }

    auto model = std::make_shared<KVLoginUserModel>();
    model->setEmail("ada@example.org");
    openModule(KVLoginModuleViewController::kModeRelogin, model);
    module->loginViewController()->showErrorMessage("Incorrect email or password.");
    settle();
    QImage login = picture("login-relogin");
    ASSERT_FALSE(login.isNull());
    EXPECT_LT(login.pixelColor(5 * 2, 350 * 2).lightness(), 100);  // the dark re-login notice below the fields
    EXPECT_LT(login.pixelColor(60 * 2, 480 * 2 - 22 * 2).lightness(), 200);  // the button bar at the bottom
}

TEST_F(LoginPictures, RegistrationSteps) {
    openModule(KVLoginModuleViewController::kModeStart);
    module->startEmailRegisterProcess();
    settle();
    auto* email = dynamic_cast<KVRegisterEmailViewController*>(module->registerViewControllers()[0].get());
    email->emailTextField()->setText("ada@example.org");
    email->passwordTextField()->setText("secret");
    email->repeatPasswordTextField()->setText("secret1");
    email->canGoNext();  // shows why it cannot go on
    settle();
    QImage first = picture("login-step-email");
    EXPECT_GT(first.pixelColor(160 * 2, 20 * 2).lightness(), 0);
    // Header strip across the top while steps show, bare: the step marks below it say where
    // the rider is.
    EXPECT_LT(first.pixelColor(5 * 2, 25 * 2).lightness(), 100);
    int lettering = 0;
    for (int x = 100; x < 220; ++x) lettering += first.pixelColor(x * 2, 30 * 2).lightness() > 200;
    EXPECT_EQ(lettering, 0) << "words on the header's strip";
    // Raised for the keyboard (a tap in the password field), the e-mail label stays clear of
    // the step marks: the band between the marks and the label is the bare page.
    auto* password = email->passwordTextField().get();
    window->tap(password->convertPointTo(password->bounds().center(), nullptr));
    settle();
    ASSERT_TRUE(email->contentViewIsUp());
    QImage raised = picture("login-step-email-raised");
    const ui::Rect label = email->emailLabel()->convertRectTo(email->emailLabel()->bounds(), nullptr);
    const ui::Rect marks = module->stepProgressView()->convertRectTo(module->stepProgressView()->bounds(), nullptr);
    EXPECT_GE(label.y(), marks.maxY());
    for (int x = 25; x < 60; x += 5) EXPECT_GT(raised.pixelColor(x * 2, int(marks.maxY() + 2) * 2).lightness(), 200) << x;
    window->endEditing(true);

    email->passwordTextField()->setText("secret1");
    email->checkEmailResponse(platform::Dictionary{{"exists", false}});
    const char* names[] = {"login-step-name", "login-step-birthday", "login-step-weight", "login-step-height"};
    for (int i = 0; i < 4; ++i) {
        if (i == 1) {
            auto* name = dynamic_cast<KVRegisterNameViewController*>(module->registerViewControllers()[1].get());
            name->firstNameTextField()->setText("Ada");
            name->lastNameTextField()->setText("Lovelace");
        }
        if (i == 2) {
            // The year wheel dragged 20 years back, as the finger does.
            const ui::PickerView& wheels =
                dynamic_cast<KVRegisterUserInfoViewController*>(module->registerViewControllers()[2].get())
                    ->birthdayPicker()
                    ->wheels();
            const ui::Point year = wheels.convertPointTo(wheels.rectForComponent(2).center(), nullptr);
            const float rows = 20 * wheels.rowSizeForComponent(2).height;
            window->sendTouch(ui::TouchPhase::Began, year);
            window->sendTouch(ui::TouchPhase::Moved, {year.x, year.y + rows});
            window->sendTouch(ui::TouchPhase::Ended, {year.x, year.y + rows});
        }
        module->nextStep(nullptr);
        settle();
        QImage shot = picture(names[i]);
        ASSERT_FALSE(shot.isNull()) << names[i];
        EXPECT_EQ(module->currentViewControllerIndex(), i + 1);
    }
    // The last step's terms notice sits right above the bar.
    QImage last = picture("login-step-height");
    EXPECT_LT(last.pixelColor(160 * 2, (480 - 44 - 10) * 2).lightness(), 150);
}

TEST_F(LoginPictures, TermsResetAndReloginOverlay) {
    auto terms = std::make_shared<TermsOfServiceViewController>();
    terms->setShouldDisplayAcceptButton(true);
    window->setRootViewController(std::make_shared<KVUINavigationController>(terms));
    settle();
    QImage page = picture("login-terms");
    ASSERT_FALSE(page.isNull());

    window->setRootViewController(std::make_shared<KVUINavigationController>(std::make_shared<KVForgotPasswordViewController>()));
    settle();
    ASSERT_FALSE(picture("login-reset-password").isNull());

    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->rootViewController()->view()->setBackgroundColor(ui::Color::white());
    auto overlay = std::make_shared<ReconnectToFBViewController>(0);
    window->addSubview(overlay->view());
    settle();
    QImage relogin = picture("login-reconnect-facebook");
    ASSERT_FALSE(relogin.isNull());
    EXPECT_LT(relogin.pixelColor(5 * 2, 5 * 2).lightness(), 160);  // the dimmed screen around the box
}

}  // namespace loginpictures
