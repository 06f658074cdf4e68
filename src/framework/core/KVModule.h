#pragma once
// Framework modules: process-wide singletons that only come to life when the application's
// module list names them.
//
// Every module class derives from KVModule and opens its body with KV_MODULE(ClassName),
// which gives it the class accessor shared<ClassName>() and activateModule():
//
//     class SessionModule : public KVModule, public KVSessionAwareObject {
//         KV_MODULE(SessionModule)
//     public:
//         SessionModule();
//         ...
//     };
//     KV_REGISTER_MODULE(SessionModule)   // in SessionModule.cpp: findable by name
//
// Before activation the accessor answers null, so code that talks to an inactive module
// through it must check (and then does nothing). Activation is never undone and the instance
// is never released, except by KVModuleClass::resetAllForTesting.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class KVFramework;
class KVFrameworkDelegate;
class KVFrameworkSettings;

class KVModule {
public:
    virtual ~KVModule() = default;

    // Called by the framework in this order when it creates the module; again (on the same
    // instance) for every further time the class stands in the list.
    virtual void setDelegate(std::shared_ptr<KVFrameworkDelegate> delegate) { delegate_ = std::move(delegate); }
    virtual void setSettings(std::shared_ptr<KVFrameworkSettings> settings) { settings_ = std::move(settings); }
    // Set-up that needs delegate and settings.
    virtual void initializeAfterSettingsAndDelegateHaveBeenSet() {}
    // Called right after the three above, with the framework whose configuration texts are
    // set (the microblogging module takes its keys here, the reachability module its settings).
    // The framework's own settings() and delegate() are still null at this point.
    virtual void didCreateInFramework(KVFramework& framework, const std::shared_ptr<KVFrameworkSettings>& settings) {
        (void)framework, (void)settings;
    }

    const std::shared_ptr<KVFrameworkDelegate>& delegate() const { return delegate_; }
    const std::shared_ptr<KVFrameworkSettings>& settings() const { return settings_; }

protected:
    // Both are strong: the delegate and the settings object live for the process.
    std::shared_ptr<KVFrameworkDelegate> delegate_;
    std::shared_ptr<KVFrameworkSettings> settings_;
};

// The activation state and instance of one module class.
struct KVModuleSlot {
    std::string name;
    std::function<std::shared_ptr<KVModule>()> create;
    std::recursive_mutex mutex;
    bool activated = false;  // guarded by mutex
    bool creating = false;
    std::shared_ptr<KVModule> instance;
    // Set once the instance is made: from then on it is read without the lock (it is never
    // replaced, except by resetAllForTesting), as every reading of a ride asks for modules.
    std::atomic<bool> made{false};
};

// A module class as a value: what the application's module list holds.
class KVModuleClass {
public:
    KVModuleClass() = default;

    // The class T (which opened its body with KV_MODULE(T)).
    template <class T>
    static KVModuleClass of() {
        static KVModuleSlot& slot = registerSlot(T::moduleClassName(), [] { return std::make_shared<T>(); });
        return KVModuleClass(&slot);
    }
    // The class registered under name (KV_REGISTER_MODULE or an earlier of<T>()); an invalid
    // value when no such class is linked in.
    static KVModuleClass named(std::string_view name);
    // Every class known by name, in registration order.
    static std::vector<KVModuleClass> registeredClasses();

    // T's instance once activated, else null.
    template <class T>
    static std::shared_ptr<T> sharedInstance() {
        return std::static_pointer_cast<T>(of<T>().shared());
    }

    // The same without a share of it, for a look that ends before modules could be dropped
    // (they live until resetAllForTesting): no count to raise and drop at every reading.
    template <class T>
    static T* instancePointer() {
        return static_cast<T*>(of<T>().sharedPointer());
    }

    bool valid() const { return slot_ != nullptr; }
    const std::string& name() const;
    void activateModule() const;
    bool isActivated() const;
    // The instance: made on the first call after activation; null before. Modules are asked
    // for at every reading, so the made instance is answered here without a call.
    std::shared_ptr<KVModule> shared() const {
        if (slot_ && slot_->made.load(std::memory_order_acquire)) return slot_->instance;
        return makeShared();
    }
    KVModule* sharedPointer() const {
        if (slot_ && slot_->made.load(std::memory_order_acquire)) return slot_->instance.get();
        return makeShared().get();  // the slot keeps what it made
    }

    // Tests only: every class back to inactive, every instance dropped.
    static void resetAllForTesting();

    friend bool operator==(const KVModuleClass& a, const KVModuleClass& b) { return a.slot_ == b.slot_; }

private:
    explicit KVModuleClass(KVModuleSlot* slot) : slot_(slot) {}
    std::shared_ptr<KVModule> makeShared() const;
    static KVModuleSlot& registerSlot(std::string_view name, std::function<std::shared_ptr<KVModule>()> create);
    KVModuleSlot* slot_ = nullptr;
};

#define KV_MODULE(Name)                                                                    \
public:                                                                                    \
    static constexpr const char* moduleClassName() { return #Name; }                       \
    static std::shared_ptr<Name> shared##Name() { return ::KVModuleClass::sharedInstance<Name>(); } \
    static void activateModule() { ::KVModuleClass::of<Name>().activateModule(); }         \
    static ::KVModuleClass moduleClass() { return ::KVModuleClass::of<Name>(); }

// Registers the class by name at start-up (place once, in the class's .cpp).
#define KV_REGISTER_MODULE(Name) \
    [[maybe_unused]] static const bool kvModuleRegistered_##Name = (::KVModuleClass::of<Name>(), true);
