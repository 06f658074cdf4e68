/*
 * Serves the framework from memory alone: the factories here return a new object on each call, and
 * error texts are collected in a list that can be read afterwards.
 */
#include "framework/storage/KVHeadlessFrameworkDelegate.h"

#include <iostream>

#include "framework/analysis/KVFSplitCalculator.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"

// The user exists from construction on, so currentUser() is not null unless setCurrentUser() is
// given null.
KVHeadlessFrameworkDelegate::KVHeadlessFrameworkDelegate() : user_(std::make_shared<KVUser>()) {
    user_->setUserId(1);
}

void KVHeadlessFrameworkDelegate::displayErrorWithText(const std::string& text) {
    // The text is remembered whatever echoErrors says; that switch silences the stream only.
    errorsShown.push_back(text);
    if (echoErrors) std::cerr << "fennowlark: " << text << "\n";
}

std::shared_ptr<KVSession> KVHeadlessFrameworkDelegate::newSession() { return std::make_shared<KVSession>(); }
std::shared_ptr<KVLocation> KVHeadlessFrameworkDelegate::newLocation() { return std::make_shared<KVLocation>(); }
std::shared_ptr<KVHeartrate> KVHeadlessFrameworkDelegate::newHeartrate() { return std::make_shared<KVHeartrate>(); }
std::shared_ptr<KVCadence> KVHeadlessFrameworkDelegate::newCadence() { return std::make_shared<KVCadence>(); }
std::shared_ptr<KVSpeed> KVHeadlessFrameworkDelegate::newSpeed() { return std::make_shared<KVSpeed>(); }
std::shared_ptr<KVElevation> KVHeadlessFrameworkDelegate::newElevation() { return std::make_shared<KVElevation>(); }

std::shared_ptr<KVFSplitCalculator> KVHeadlessFrameworkDelegate::newSplitCalculator() {
    auto calculator = std::make_shared<KVFSplitCalculator>(100.0f);
    // The calculations are added here, so each caller gets its own calculator, already equipped.
    calculator->addCalculations(KVFSplitCalculator::allSplitCalculations());
    return calculator;
}
