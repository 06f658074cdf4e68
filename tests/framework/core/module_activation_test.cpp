// Module activation: list order, inactive accessors, delegate and settings before set-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/KVFramework.h"
#include "framework/core/KVModule.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageAdapter.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

// Shared by the recording modules and the tests below: modules append "Class.step" strings as they
// are created and set up, and tests compare the sequence. It outlives a single test, so it has to
// be emptied before each one or exact comparisons would see older entries.
std::vector<std::string> events;

// What a module saw during its own set-up.
struct SetUpView {
    // The first pair is what the module itself had been handed, the other three what the framework
    // singleton answered at the same moment. All start false, so a module that was never set up
    // looks as if it saw nothing.
    bool hadDelegate = false;
    bool hadSettings = false;
    bool frameworkStorage = false;
    bool frameworkSettings = false;
    bool frameworkDelegate = false;
};

// Self is the derived class, whose static moduleClassName() supplies the prefix of each entry.
// That lets the modules share one set of overrides and still be told apart in the log.
template <class Self>
class RecordingModule : public KVModule {
public:
    // The name comes from a static function, so it can be used here although the derived part of
    // the object is not built yet.
    RecordingModule() { events.push_back(std::string(Self::moduleClassName()) + ".create"); }
    void setDelegate(std::shared_ptr<KVFrameworkDelegate> d) override {
        events.push_back(std::string(Self::moduleClassName()) + ".setDelegate");
        // Forwarding to the base keeps the pointer, which delegate() is later expected to return;
        // without it the override would log the call and lose the value.
        KVModule::setDelegate(std::move(d));
    }
    void setSettings(std::shared_ptr<KVFrameworkSettings> s) override {
        events.push_back(std::string(Self::moduleClassName()) + ".setSettings");
        KVModule::setSettings(std::move(s));
    }
    void initializeAfterSettingsAndDelegateHaveBeenSet() override {
        events.push_back(std::string(Self::moduleClassName()) + ".init");
        auto f = KVFramework::sharedKVFramework();
        // Filled by position in the order the fields of SetUpView are declared. All five are bool,
        // so reordering the fields would swap results without a compile error.
        view = {delegate() != nullptr, settings() != nullptr, f->storage() != nullptr, f->settings() != nullptr,
                f->delegate() != nullptr};
    }
    SetUpView view;
};

class AlphaModule : public RecordingModule<AlphaModule> {
    KV_MODULE(AlphaModule)
};
class BetaModule : public RecordingModule<BetaModule> {
    KV_MODULE(BetaModule)
};
class GammaModule : public RecordingModule<GammaModule> {
    KV_MODULE(GammaModule)
};
// A module with no set-up of its own: it keeps what the base keeps.
class PlainModule : public KVModule {
    KV_MODULE(PlainModule)
};

// BetaModule is registered because one test looks it up by its text name. The other modules are
// handed over through moduleClass() and start without such a line.
KV_REGISTER_MODULE(BetaModule)

class ModuleActivationTest : public testsupport::FrameworkTest {
protected:
    // The base set-up runs first and the log is cleared after it, so anything recorded up to that
    // point is dropped too.
    void SetUp() override {
        FrameworkTest::SetUp();
        events.clear();
    }
    // The order of the list is the order of activation, so callers choose it with care.
    void start(const std::vector<KVModuleClass>& list) {
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, storage, list);
    }
    // The fixture keeps its own share of these three objects, so tests can compare the framework's
    // pointers with them after the start. Each test gets new ones, as GoogleTest builds a fresh
    // fixture per test.
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<KVStorageAdapter> storage = std::make_shared<KVStorageAdapter>();
};

TEST_F(ModuleActivationTest, BeforeStartEverythingAnswersNull) {
    auto f = KVFramework::sharedKVFramework();
    EXPECT_EQ(f->storage(), nullptr);
    EXPECT_EQ(f->settings(), nullptr);
    EXPECT_EQ(f->delegate(), nullptr);
    EXPECT_EQ(AlphaModule::sharedAlphaModule(), nullptr);
    EXPECT_EQ(KVModuleClass::instancePointer<AlphaModule>(), nullptr);
    EXPECT_EQ(f->vfbVoicesDownloadURLExtension(), "");
    // Checked last on purpose: it also shows that none of the accessor calls above created a
    // module.
    EXPECT_TRUE(events.empty());
}

TEST_F(ModuleActivationTest, ListedModulesComeToLifeInListOrderWithDelegateAndSettingsBeforeSetUp) {
    // Gamma comes before Alpha, against both declaration and alphabetical order, so the expected
    // sequence can only come from the list.
    start({GammaModule::moduleClass(), AlphaModule::moduleClass()});

    // One module runs through all four steps before the next is created. A module's set-up
    // therefore cannot count on one that stands later in the list.
    EXPECT_EQ(events, (std::vector<std::string>{"GammaModule.create", "GammaModule.setDelegate", "GammaModule.setSettings",
                                                "GammaModule.init", "AlphaModule.create", "AlphaModule.setDelegate",
                                                "AlphaModule.setSettings", "AlphaModule.init"}));
    auto alpha = AlphaModule::sharedAlphaModule();
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha, AlphaModule::sharedAlphaModule());  // one instance
    EXPECT_EQ(alpha->delegate(), delegate);
    EXPECT_EQ(alpha->settings(), settings);
    // During set-up the framework already had its storage, but not yet settings and delegate.
    EXPECT_TRUE(alpha->view.hadDelegate);
    EXPECT_TRUE(alpha->view.hadSettings);
    EXPECT_TRUE(alpha->view.frameworkStorage);
    // A module that needs settings or delegate during its set-up has to use its own settings() and
    // delegate(), since the framework's answer null until later.
    EXPECT_FALSE(alpha->view.frameworkSettings);
    EXPECT_FALSE(alpha->view.frameworkDelegate);

    auto f = KVFramework::sharedKVFramework();
    // The same getters that were partly null during set-up all answer once the start has returned.
    EXPECT_EQ(f->storage(), storage);
    EXPECT_EQ(f->settings(), settings);
    EXPECT_EQ(f->delegate(), delegate);
}

TEST_F(ModuleActivationTest, UnlistedModuleStaysInactiveForTheWholeRun) {
    start({AlphaModule::moduleClass()});
    EXPECT_EQ(KVModuleClass::instancePointer<BetaModule>(), nullptr);
    EXPECT_EQ(BetaModule::sharedBetaModule(), nullptr);
    EXPECT_FALSE(BetaModule::moduleClass().isActivated());
    EXPECT_EQ(BetaModule::sharedBetaModule(), nullptr);  // asking does not create it
    // rfind with position 0 matches only at the start of the string, so this is a prefix test:
    // "AlphaModule.create" gives npos, while "BetaModule.create" would give 0 and fail.
    for (const auto& e : events) EXPECT_EQ(e.rfind("BetaModule", 0), std::string::npos) << e;
}

TEST_F(ModuleActivationTest, ClassListedTwiceKeepsItsInstanceAndIsSetUpAgain) {
    start({AlphaModule::moduleClass(), AlphaModule::moduleClass()});
    // Two listings give one creation but two rounds of delegate, settings and init, so a module's
    // set-up must tolerate running again on the same instance.
    EXPECT_EQ(std::count(events.begin(), events.end(), "AlphaModule.create"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "AlphaModule.setDelegate"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "AlphaModule.init"), 2);
}

TEST_F(ModuleActivationTest, ModulesAreFoundByNameAndUnknownNamesAreSkipped) {
    ASSERT_TRUE(KVModuleClass::named("BetaModule").valid());  // registered at start-up
    EXPECT_EQ(KVModuleClass::named("BetaModule"), BetaModule::moduleClass());
    EXPECT_FALSE(KVModuleClass::named("NoSuchModule").valid());

    // An invalid class in the list is passed over and does not stop the ones after it. Of the
    // three entries, moduleClasses() reports the two valid ones in list order.
    start({KVModuleClass::named("NoSuchModule"), KVModuleClass::named("BetaModule"), PlainModule::moduleClass()});
    ASSERT_NE(BetaModule::sharedBetaModule(), nullptr);
    auto plain = PlainModule::sharedPlainModule();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->settings(), settings);
    EXPECT_EQ(KVFramework::sharedKVFramework()->moduleClasses(),
              (std::vector<KVModuleClass>{BetaModule::moduleClass(), PlainModule::moduleClass()}));
}

TEST_F(ModuleActivationTest, PowerSavingIsAnnouncedOnceAfterEveryModuleIsSetUp) {
    for (bool powerSaving : {false, true}) {
        SCOPED_TRACE(powerSaving);
        // Each round has to begin with no active modules and an empty log, otherwise the second
        // would count on top of the first.
        KVFramework::resetForTesting();
        events.clear();
        settings->setUsePowerSavingMode(powerSaving);
        // The token lives for one round of the loop. An observer left over from the first round
        // would push a second entry in the next and make the count 2 instead of 1.
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            kNotifyPowerSavingEnabled, nullptr, [](const platform::Notification& n) {
                events.push_back("powerSaving");
                EXPECT_TRUE(n.userObject().isNull());
            });
        start({AlphaModule::moduleClass(), GammaModule::moduleClass()});
        const auto posts = std::count(events.begin(), events.end(), "powerSaving");
        EXPECT_EQ(posts, powerSaving ? 1 : 0);
        if (powerSaving) {
            // Being the last entry puts the announcement after Gamma's init, when the whole list
            // is set up. Without power saving the last entry is a module's, hence the condition.
            EXPECT_EQ(events.back(), "powerSaving");
        }
    }
}

TEST_F(ModuleActivationTest, ResetForTestingDeactivatesAndDropsInstances) {
    start({AlphaModule::moduleClass()});
    // Only a weak reference is kept; the shared pointer returned by the accessor is a temporary
    // that ends with this statement, so the test does not prolong the module's life.
    std::weak_ptr<AlphaModule> alpha = AlphaModule::sharedAlphaModule();
    // Looked at without a share: the same instance, and it keeps no count of its own.
    EXPECT_EQ(KVModuleClass::instancePointer<AlphaModule>(), alpha.lock().get());
    // The single share is the one kept on the module side. That is why the reset below can destroy
    // the instance; a share held elsewhere would keep it alive.
    EXPECT_EQ(alpha.use_count(), 1);
    KVFramework::resetForTesting();
    EXPECT_TRUE(alpha.expired());
    EXPECT_EQ(KVModuleClass::instancePointer<AlphaModule>(), nullptr);
    EXPECT_EQ(AlphaModule::sharedAlphaModule(), nullptr);
    // The framework is asked for anew after the reset, not through a pointer obtained earlier.
    EXPECT_EQ(KVFramework::sharedKVFramework()->storage(), nullptr);
}

}  // namespace
