// What a screen reader learns of the phone window through Qt's accessibility interface: the
// start screen's tiles by their titles, then the login screen reached by a click, its fields
// named "Email" and "Password" with their roles, places and focus, the typed address read and
// the password never.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>
#include <string>

#include "app/login/KVLoginStartViewController.h"
#include "app/login/KVLoginViewController.h"
#include "support/WindowTouches.h"
#include "support/login/LoginModuleOnScreen.h"
#include "ui/Responder.h"
#include "ui/qt/QtPhoneWindow.h"

namespace {

class WindowAccessibility : public logintest::LoginModuleOnScreen {
protected:
    void SetUp() override {
        LoginModuleOnScreen::SetUp();
        openModule(KVLoginModuleViewController::kModeStart);
        widget = std::make_unique<ui::qt::QtPhoneWindow>(window);
    }
    void TearDown() override {
        if (auto* r = ui::Responder::firstResponder()) r->forceResignFirstResponder();
        widget.reset();
        LoginModuleOnScreen::TearDown();
    }
    // A click of the mouse on the middle of a view, as the rider's finger: once the view stands
    // still (a screen pushed in takes no touch until it is in place).
    void click(const ui::View& v) {
        ASSERT_TRUE(touches::waitedUntilStill(v));
        window->layoutIfNeeded();
        const ui::Point p = v.convertPointTo(v.bounds().center(), nullptr);
        const QPointF at(p.x * widget->scale(), p.y * widget->scale());
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &release);
        settle();
    }
    void type(const QString& text) {
        for (QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget.get(), &key);
        }
    }
    // The screen reader's view of the window: its element of that role and name, or null.
    QAccessibleInterface* element(QAccessible::Role role, const QString& name) const {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(widget.get());
        if (!root) return nullptr;
        for (int i = 0; i < root->childCount(); ++i) {
            QAccessibleInterface* c = root->child(i);
            if (c && c->role() == role && c->text(QAccessible::Name) == name) return c;
        }
        return nullptr;
    }
    // Where a view is on the desktop, as the widget shows it.
    QRect onScreen(const ui::View& v) const {
        const ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
        const float s = widget->scale();
        return {widget->mapToGlobal(QPoint(int(r.x() * s), int(r.y() * s))), QSize(int(r.width() * s), int(r.height() * s))};
    }

    std::unique_ptr<ui::qt::QtPhoneWindow> widget;
};

TEST_F(WindowAccessibility, TheLoginFieldsAreNamedAndTheirPasswordIsNeverRead) {
    // The start screen's tiles read as buttons by their titles.
    EXPECT_NE(element(QAccessible::Button, "I have an Account"), nullptr);
    EXPECT_EQ(element(QAccessible::StaticText, "I have an Account"), nullptr);
    click(*module->startViewController()->lgButton()->button());
    ASSERT_TRUE(module->loginViewController());
    const KVLoginViewController& login = *module->loginViewController();

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(widget.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->role(), QAccessible::Window);
    QAccessibleInterface* email = element(QAccessible::EditableText, "Email");
    QAccessibleInterface* password = element(QAccessible::EditableText, "Password");
    ASSERT_NE(email, nullptr);
    ASSERT_NE(password, nullptr);
    EXPECT_FALSE(email->state().passwordEdit);
    EXPECT_TRUE(password->state().passwordEdit);
    EXPECT_EQ(email->rect(), onScreen(*login.emailTextField()));
    EXPECT_EQ(email->parent(), root);
    EXPECT_EQ(root->child(root->indexOfChild(email)), email);
    EXPECT_EQ(root->childAt(email->rect().center().x(), email->rect().center().y()), email);
    // The labels above the fields and the buttons read too; the start screen it left does not.
    EXPECT_NE(element(QAccessible::StaticText, "Email"), nullptr);
    EXPECT_NE(element(QAccessible::Button, "Login with Facebook"), nullptr);
    EXPECT_NE(element(QAccessible::Button, "Forgot your password?"), nullptr);
    EXPECT_NE(element(QAccessible::Button, "Back"), nullptr);  // the bar's title without its spacing
    EXPECT_NE(element(QAccessible::StaticText, "OR"), nullptr);  // the word, not the lines around it
    EXPECT_EQ(element(QAccessible::Button, "I have an Account"), nullptr);

    click(*login.emailTextField());
    EXPECT_EQ(root->focusChild(), email);
    EXPECT_TRUE(email->state().focused);
    type("ada@example.org");
    EXPECT_EQ(email->text(QAccessible::Value), "ada@example.org");
    click(*login.passwordTextField());
    EXPECT_EQ(root->focusChild(), password);
    type("secret1");
    ASSERT_EQ(login.passwordTextField()->text(), "secret1");
    EXPECT_EQ(password->text(QAccessible::Value), "");

    // Gone with its screen: back on the start screen the fields are no longer there.
    click(*module->previousButton());
    EXPECT_EQ(element(QAccessible::EditableText, "Email"), nullptr);
}

}  // namespace
