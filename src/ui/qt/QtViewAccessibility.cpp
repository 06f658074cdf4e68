#include "ui/qt/QtViewAccessibility.h"

#include <QPointer>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <xcb/xcb.h>

#include "platform/dbus/AccessibilityBus.h"
#include "platform/dbus/BusAddress.h"
#include "ui/Control.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "ui/qt/QtPhoneWindow.h"

namespace ui::qt {

namespace {

bool shown(const View& v) { return !v.isHidden() && v.alpha() > 0.01f; }

void collectElements(const View& holder, const Rect& window, std::vector<View*>& out) {
    for (const auto& sub : holder.subviews()) {
        if (!shown(*sub)) continue;
        if (sub->accessibilityRole() == AccessibilityRole::None) {
            collectElements(*sub, window, out);
            continue;
        }
        const Rect r = sub->convertRectTo(sub->bounds(), nullptr);
        if (r.width() > 0 && r.height() > 0 && r.intersects(window)) out.push_back(sub.get());
    }
}

// In reading order. A screen presented over the whole window hides what lies below it.
std::vector<View*> elementsOf(const Window& w) {
    const auto& layers = w.subviews();
    std::size_t first = 0;
    for (std::size_t i = layers.size(); i-- > 0;)
        if (shown(*layers[i]) && layers[i]->frame().contains(w.bounds())) {
            first = i;
            break;
        }
    std::vector<View*> out;
    for (std::size_t i = first; i < layers.size(); ++i) {
        const View& layer = *layers[i];
        if (!shown(layer)) continue;
        if (layer.accessibilityRole() != AccessibilityRole::None) out.push_back(layers[i].get());
        else collectElements(layer, w.bounds(), out);
    }
    return out;
}

QAccessible::Role qtRole(AccessibilityRole role) {
    switch (role) {
    case AccessibilityRole::StaticText: return QAccessible::StaticText;
    case AccessibilityRole::Button: return QAccessible::Button;
    case AccessibilityRole::TextField: return QAccessible::EditableText;
    case AccessibilityRole::None: break;
    }
    return QAccessible::Client;
}

// One view shown in the window. It holds the view weakly: a view that went is no longer valid.
class ViewAccessible : public QAccessibleInterface {
public:
    ViewAccessible(QtPhoneWindow* widget, std::weak_ptr<View> view) : widget_(widget), view_(std::move(view)) {}

    bool isValid() const override { return widget_ && !view_.expired(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->QWidget::window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        auto v = view_.lock();
        if (!v) return {};
        switch (t) {
        // Without the spaces that place a title (the button bar's "    Back").
        case QAccessible::Name: return QString::fromStdString(v->accessibilityLabel()).trimmed();
        case QAccessible::Value: return QString::fromStdString(v->accessibilityValue());
        default: return {};
        }
    }

    QRect rect() const override {
        auto v = view_.lock();
        if (!v || !widget_ || !widget_->window()) return {};
        const Rect r = v->convertRectTo(v->bounds(), nullptr);
        const Rect origin = widget_->window()->bounds();
        const float s = widget_->scale();
        const QPoint topLeft(int(std::lround((r.x() - origin.x()) * s)), int(std::lround((r.y() - origin.y()) * s)));
        const QSize size(int(std::lround(r.width() * s)), int(std::lround(r.height() * s)));
        return {widget_->mapToGlobal(topLeft), size};
    }

    QAccessible::Role role() const override {
        auto v = view_.lock();
        return v ? qtRole(v->accessibilityRole()) : QAccessible::NoRole;
    }

    QAccessible::State state() const override {
        QAccessible::State st;
        auto v = view_.lock();
        if (!v) {
            st.invalid = true;
            return st;
        }
        if (!widget_ || v->window() != widget_->window().get()) st.invisible = true;
        if (auto* c = dynamic_cast<const Control*>(v.get()); c && !c->isEnabled()) st.disabled = true;
        if (auto* field = dynamic_cast<const TextField*>(v.get())) {
            st.focusable = true;
            st.editable = true;
            st.passwordEdit = field->isSecureTextEntry();
            st.focused = field->isFirstResponder();
        }
        if (v->accessibilityRole() == AccessibilityRole::StaticText) st.readOnly = true;
        return st;
    }

private:
    QPointer<QtPhoneWindow> widget_;
    std::weak_ptr<View> view_;
};

// The phone window: its children are the elements of the views it shows.
class PhoneWindowAccessible : public QAccessibleWidget {
public:
    explicit PhoneWindowAccessible(QtPhoneWindow* widget)
        : QAccessibleWidget(widget, widget->isWindow() ? QAccessible::Window : QAccessible::Client), phone_(widget) {}
    ~PhoneWindowAccessible() override {
        for (const auto& [view, entry] : known_) QAccessible::deleteAccessibleInterface(entry.id);
    }

    int childCount() const override { return int(elements().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto all = elements();
        return index >= 0 && std::size_t(index) < all.size() ? interfaceFor(all[std::size_t(index)]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto all = elements();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (interfaceFor(all[i]) == child) return int(i);
        return -1;
    }
    // The topmost element under a point of the screen.
    QAccessibleInterface* childAt(int x, int y) const override {
        const auto all = elements();
        for (std::size_t i = all.size(); i-- > 0;) {
            QAccessibleInterface* iface = interfaceFor(all[i]);
            if (iface && iface->rect().contains(x, y)) return iface;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        auto* focused = dynamic_cast<View*>(Responder::firstResponder());
        if (!focused || !phone_ || focused->window() != phone_->window().get()) return nullptr;
        return interfaceFor(focused);
    }

    // Registered with Qt's cache on first use; one interface per view for as long as it lives.
    QAccessibleInterface* interfaceFor(View* view) const {
        if (!view || !phone_) return nullptr;
        auto at = known_.find(view);
        if (at != known_.end()) {
            if (at->second.view.lock().get() == view) return QAccessible::accessibleInterface(at->second.id);
            QAccessible::deleteAccessibleInterface(at->second.id);  // a new view where a gone one was
            known_.erase(at);
        }
        std::weak_ptr<View> weak = view->weak_from_this();
        if (weak.expired()) return nullptr;
        auto* iface = new ViewAccessible(phone_.data(), weak);
        known_[view] = {weak, QAccessible::registerAccessibleInterface(iface)};
        return iface;
    }

private:
    std::vector<View*> elements() const {
        forgetGoneViews();
        if (!phone_ || !phone_->window()) return {};
        phone_->window()->layoutIfNeeded();
        return elementsOf(*phone_->window());
    }
    void forgetGoneViews() const {
        for (auto it = known_.begin(); it != known_.end();) {
            if (it->second.view.expired()) {
                QAccessible::deleteAccessibleInterface(it->second.id);
                it = known_.erase(it);
            } else {
                ++it;
            }
        }
    }

    struct Known {
        std::weak_ptr<View> view;
        QAccessible::Id id = 0;
    };
    QPointer<QtPhoneWindow> phone_;
    mutable std::map<const View*, Known> known_;
};

QAccessibleInterface* phoneWindowFactory(const QString&, QObject* object) {
    if (auto* phone = dynamic_cast<QtPhoneWindow*>(object)) return new PhoneWindowAccessible(phone);
    return nullptr;
}

// The accessibility bus that the X root window names (AT_SPI_BUS), which the bridge connects to
// on X as well; empty without an X display or the name.
std::string rootWindowAccessibilityBus() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string(platform).rfind("xcb", 0) != 0) return {};
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    std::string address;
    if (!xcb_connection_has_error(c)) {
        auto root = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen && root.rem; ++i) xcb_screen_next(&root);
        const char name[] = "AT_SPI_BUS";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        if (root.rem && atom && atom->atom != XCB_ATOM_NONE) {
            // As much as the bridge reads: 128 words.
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root.data->root, atom->atom, XCB_ATOM_STRING, 0, 128), nullptr);
            if (property)
                address.assign(static_cast<const char*>(xcb_get_property_value(property)),
                               std::size_t(xcb_get_property_value_length(property)));
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    while (!address.empty() && address.back() == '\0') address.pop_back();
    return address;
}

}  // namespace

void installViewAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&phoneWindowFactory); });
}

QAccessibleInterface* accessibleInterfaceForView(QtPhoneWindow& widget, View* view) {
    auto* phone = dynamic_cast<PhoneWindowAccessible*>(QAccessible::queryAccessibleInterface(&widget));
    return phone ? phone->interfaceFor(view) : nullptr;
}

bool accessibilityBusIsSilent() {
    // The bridge's own way (Qt's, on Linux): AT_SPI_BUS_ADDRESS when set, else the session bus.
    platform::dbus::AccessibilityBusWay way;
    way.fixedAddress = qEnvironmentVariable("AT_SPI_BUS_ADDRESS").toStdString();
    way.sessionAddress = platform::dbusaddress::session();
    way.alwaysOn = qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    way.publishedAddress = rootWindowAccessibilityBus;
    return platform::dbus::askAccessibilityBus(std::move(way), kAccessibilityBusBound) ==
           platform::dbus::AccessibilityBusAnswer::Silent;
}

void leaveOutAccessibilityBridge() {
    // The bridge asks the session bus (or AT_SPI_BUS_ADDRESS's) once, as it is made; made now
    // against an address that refuses at once, it finds no bus, and Qt keeps that failed session
    // connection for the process. The rider's environment is back for the programs started later.
    const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const bool hadSession = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray fixed = qgetenv("AT_SPI_BUS_ADDRESS");
    const bool hadFixed = qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
    qunsetenv("AT_SPI_BUS_ADDRESS");
    QAccessible::isActive();
    if (hadSession) qputenv("DBUS_SESSION_BUS_ADDRESS", session);
    else qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (hadFixed) qputenv("AT_SPI_BUS_ADDRESS", fixed);
}

void announceFocus(QtPhoneWindow& widget, View* view) {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* iface = accessibleInterfaceForView(widget, view);
    if (!iface) return;
    QAccessibleEvent event(iface, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

}  // namespace ui::qt
