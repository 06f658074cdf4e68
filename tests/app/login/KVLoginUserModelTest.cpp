/*
 * Checks how a login record starts out, and that its unit choice is not its own but the
 * application's. The record is given no settings; it reaches them through the shared framework,
 * which SetUp connects to a fake that logs writes.
 */
#include <gtest/gtest.h>

#include "framework/core/KVFramework.h"
#include "framework/records/KVLoginUserModel.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

class LoginUserModel : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        settings->setIsMetric(false);
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, nullptr, {});
        // Comes last so that writes made while preparing the test are not counted as the record's.
        settings->clearWrites();
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
};

}  // namespace

TEST_F(LoginUserModel, ANewRecordHasNothingSetAndTheApplicationsUnits) {
    KVLoginUserModel model;
    // For these three numbers -1 stands for "not set", while gender uses 0.
    EXPECT_EQ(model.globalID(), -1);
    EXPECT_EQ(model.weight(), -1);
    EXPECT_EQ(model.height(), -1);
    EXPECT_EQ(model.gender(), 0);
    EXPECT_FALSE(model.isFacebookUser());
    EXPECT_FALSE(model.birthday());
    EXPECT_FALSE(model.isMetric());  // imperial, as the settings say
    // Creating a record may read the unit but must not write it back.
    EXPECT_TRUE(settings->writes().empty());
}

TEST_F(LoginUserModel, ChoosingAUnitSwitchesTheApplicationAtOnce) {
    KVLoginUserModel model;
    model.setIsMetric(true);
    EXPECT_TRUE(settings->isMetric());
    EXPECT_EQ(settings->writes(), std::vector<std::string>{"isMetric"});
    model.setWeight(80);
    model.setIsMetric(false);
    EXPECT_FALSE(settings->isMetric());
    // The 80 was set under metric and is still 80 under imperial, so callers have to convert it
    // themselves.
    EXPECT_EQ(model.weight(), 80);  // stored values never change unit
}

TEST_F(LoginUserModel, NamesAreCopiedOnSet) {
    KVLoginUserModel model;
    std::string name = "Ada";
    model.setFirstName(name);
    // Had the record kept a reference, it would now read "Adaline".
    name += "line";
    EXPECT_EQ(model.firstName(), "Ada");
}
