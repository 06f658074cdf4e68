#pragma once
// Notification names and the posting helpers every module and screen uses.
//
// Each name is a constant whose text is its own name, so observers and posters can never
// disagree; the sensor-dialog pair are the only two whose text differs. A payload travels in
// the user-info dictionary under "userObject"; the sender is separate and only identifies.
// Delivery is synchronous on the posting thread (platform::NotificationCenter).
#include <string>
#include <string_view>

#include "platform/NotificationCenter.h"
#include "platform/Value.h"

#define KV_NOTIFICATION(name) inline constexpr char name[] = #name

KV_NOTIFICATION(kAppSettingChanged);
KV_NOTIFICATION(kNotifyActiveTrainingPlansDidFinishLoading);
KV_NOTIFICATION(kNotifyAmbrevoldDongleSystemVolumeAboveThresholdWarning);
KV_NOTIFICATION(kNotifyAmbrevoldDongleSystemVolumeBelowThreshold);
KV_NOTIFICATION(kNotifyAnalyticLowMemoryCrashWithSessionRunning);
KV_NOTIFICATION(kNotifyAppStarted);
KV_NOTIFICATION(kNotifyAudioSessionBeginInterruption);
KV_NOTIFICATION(kNotifyAudioSessionEndInterruption);
KV_NOTIFICATION(kNotifyAutoPauseDidEnd);
KV_NOTIFICATION(kNotifyAutoPauseDidStart);
KV_NOTIFICATION(kNotifyAutoPauseManuallyEnded);
KV_NOTIFICATION(kNotifyAutoPauseShouldBeDisabled);
KV_NOTIFICATION(kNotifyAvailableTrainingPlansDidFinishLoading);
KV_NOTIFICATION(kNotifyCadenceNewData);
KV_NOTIFICATION(kNotifyCheckForOpenSessionNow);
KV_NOTIFICATION(kNotifyClearAllBranding);
KV_NOTIFICATION(kNotifyCompetitionCountUpdated);
KV_NOTIFICATION(kNotifyCompetitionDoneWithSuccessObject);
KV_NOTIFICATION(kNotifyCompetitionListUpdated);
KV_NOTIFICATION(kNotifyCompetitionLoadingDataAfterResume);
KV_NOTIFICATION(kNotifyCompetitionLoadingDataAfterResumeDone);
KV_NOTIFICATION(kNotifyCompetitionSessionStartedWithObject);
KV_NOTIFICATION(kNotifyConnectToMyFitnessPal);
KV_NOTIFICATION(kNotifyCurrentGradeChanged);
KV_NOTIFICATION(kNotifyCurrentRateOfClimbChanged);
KV_NOTIFICATION(kNotifyDisableMusic);
KV_NOTIFICATION(kNotifyDisconnectFromMyFitnessPal);
KV_NOTIFICATION(kNotifyDistanceHasChanged);
KV_NOTIFICATION(kNotifyDongleConnected);
KV_NOTIFICATION(kNotifyEnableMusic);
KV_NOTIFICATION(kNotifyFacebookConnectDialogCanceled);
KV_NOTIFICATION(kNotifyFacebookConnected);
KV_NOTIFICATION(kNotifyFacebookDisconnected);
KV_NOTIFICATION(kNotifyFacebookRequestFailed);
KV_NOTIFICATION(kNotifyFacebookSessionInvalidated);
KV_NOTIFICATION(kNotifyFacebookShareTrainingPlan);
KV_NOTIFICATION(kNotifyFacebookStatusUpdateCanceled);
KV_NOTIFICATION(kNotifyFacebookStatusUpdateDone);
KV_NOTIFICATION(kNotifyFacebookUpdateWithRouteId);
KV_NOTIFICATION(kNotifyFacebookUpdateWithSessionObject);
KV_NOTIFICATION(kNotifyFacebookWithNewCredentialsWithUrl);
KV_NOTIFICATION(kNotifyGoToActivityTab);
KV_NOTIFICATION(kNotifyGoToCurrentSessionTab);
KV_NOTIFICATION(kNotifyGoToSettingsTab);
KV_NOTIFICATION(kNotifyGoToSocialNetworkSettingsTab);
KV_NOTIFICATION(kNotifyGpsCompassDataWithObject);
KV_NOTIFICATION(kNotifyGpsDataInvalid);
KV_NOTIFICATION(kNotifyGpsDataValid);
KV_NOTIFICATION(kNotifyGpsDisable);
KV_NOTIFICATION(kNotifyGpsEnable);
KV_NOTIFICATION(kNotifyGpsUnfiltered);
KV_NOTIFICATION(kNotifyHeartrateNewData);
KV_NOTIFICATION(kNotifyHideDataViewPicker);
KV_NOTIFICATION(kNotifyHideTabBar);
KV_NOTIFICATION(kNotifyInternetNotReachable);
KV_NOTIFICATION(kNotifyInternetReachable);
KV_NOTIFICATION(kNotifyKVMusicPlayerDidSkipToNextItem);
KV_NOTIFICATION(kNotifyKVMusicPlayerDidSkipToPreviousItem);
KV_NOTIFICATION(kNotifyKVMusicPlayerPlaybackStateDidChange);
KV_NOTIFICATION(kNotifyKVMusicPlayerShuffleModeDidChange);
KV_NOTIFICATION(kNotifyLiveTrackingStartedWithSession);
KV_NOTIFICATION(kNotifyLoadingViewFinished);
KV_NOTIFICATION(kNotifyLoadingViewLoaded);
KV_NOTIFICATION(kNotifyLockCurrentSessionView);
KV_NOTIFICATION(kNotifyLockVoiceFeedbackQueueForHighPriorityTexts);
KV_NOTIFICATION(kNotifyLogout);
KV_NOTIFICATION(kNotifyMagnCompassDataWithObject);
KV_NOTIFICATION(kNotifyMapSourceTypeChanged);
KV_NOTIFICATION(kNotifyMeResponseReceived);
KV_NOTIFICATION(kNotifyMyFitnesPalConnectFailed);
KV_NOTIFICATION(kNotifyMyFitnesPalConnectSuccess);
KV_NOTIFICATION(kNotifyMyFitnesPalDisconnectFailed);
KV_NOTIFICATION(kNotifyMyFitnesPalDisconnectSuccess);
KV_NOTIFICATION(kNotifyNewBranding);
KV_NOTIFICATION(kNotifyNewDataForSensor);
KV_NOTIFICATION(kNotifyPairingAmbrevoldSensorsDone);
KV_NOTIFICATION(kNotifyPowerSavingDisabled);
KV_NOTIFICATION(kNotifyPowerSavingEnabled);
KV_NOTIFICATION(kNotifyReloadSessions);
KV_NOTIFICATION(kNotifyReloadShareSessionTable);
KV_NOTIFICATION(kNotifyRemoteControlEvent);
KV_NOTIFICATION(kNotifyRESTRequestFailedWithObject);
KV_NOTIFICATION(kNotifyRoutesDataChanged);
KV_NOTIFICATION(kNotifyRouteSyncForCurrentUserFinished);
KV_NOTIFICATION(kNotifyRouteSyncForCurrentUserWillStart);
KV_NOTIFICATION(kNotifySendTwitterStatusUpdateWithRouteId);
KV_NOTIFICATION(kNotifySendTwitterStatusUpdateWithSessionObject);
KV_NOTIFICATION(kNotifySensorStatusChangedForSensor);
KV_NOTIFICATION(kNotifySessionCountdownDidStart);
KV_NOTIFICATION(kNotifySessionCountdownDidStop);
KV_NOTIFICATION(kNotifySessionDelete);
KV_NOTIFICATION(kNotifySessionDidResumeOld);
KV_NOTIFICATION(kNotifySessionDidStart);
KV_NOTIFICATION(kNotifySessionDidStop);
KV_NOTIFICATION(kNotifySessionDurationUpdate);
KV_NOTIFICATION(kNotifySessionPaused);
KV_NOTIFICATION(kNotifySessionPausedUI);
KV_NOTIFICATION(kNotifySessionRequestStart);
KV_NOTIFICATION(kNotifySessionRequestStartDenied);
KV_NOTIFICATION(kNotifySessionReset);
KV_NOTIFICATION(kNotifySessionResumed);
KV_NOTIFICATION(kNotifySessionResumedUI);
KV_NOTIFICATION(kNotifySessionResumeOldAddPause);
KV_NOTIFICATION(kNotifySessionTransfered);
KV_NOTIFICATION(kNotifySessionUpdateWithSession);
KV_NOTIFICATION(kNotifySessionWillResumeOld);
KV_NOTIFICATION(kNotifySessionWillStart);
KV_NOTIFICATION(kNotifySessionWillStop);
KV_NOTIFICATION(kNotifySettingsData);
KV_NOTIFICATION(kNotifySettingsMetricChanged);
KV_NOTIFICATION(kNotifySettingsTemperatureUnitChanged);
KV_NOTIFICATION(kNotifyShareSessionActionDone);
KV_NOTIFICATION(kNotifyShowDataViewPicker);
KV_NOTIFICATION(kNotifyShowNotificationWithObject);
KV_NOTIFICATION(kNotifyShowTabBar);
KV_NOTIFICATION(kNotifySixtyBeatEnabledChanged);
KV_NOTIFICATION(kNotifySpeedHasChanged);
KV_NOTIFICATION(kNotifyStorageFailedForSession);
// A write of a route that storage could not make (user object: "globalRouteId", "reason"), on
// the main thread.
KV_NOTIFICATION(kNotifyStorageFailedForRoute);
// The storage's tables, which a full disk kept from being made at the start, are made: what the
// start read of them is read again.
KV_NOTIFICATION(kNotifyStorageTablesMade);
// The rider's answer to a ride left open that storage did not take (user object: "sessionId",
// "answer", "reason"), on the main thread: the ride stays open as it was stored.
KV_NOTIFICATION(kNotifyOpenSessionAnswerNotStored);
KV_NOTIFICATION(kNotifyStoreSettingsToiCloudNotification);
KV_NOTIFICATION(kNotifyTargetViewNeedsUpdateViewWithObject);
KV_NOTIFICATION(kNotifyTemporarlyDisableListeningForRemoteEvents);
KV_NOTIFICATION(kNotifyTwitterUpdateCanceled);
KV_NOTIFICATION(kNotifyTwitterUpdateDone);
KV_NOTIFICATION(kNotifyUnlockCurrentSessionView);
KV_NOTIFICATION(kNotifyUnlockVoiceFeedbackQueueForHighPriorityTexts);
KV_NOTIFICATION(kNotifyUpdateCompleted);
KV_NOTIFICATION(kNotifyUpdateVoicesWithObject);
KV_NOTIFICATION(kNotifyUploadProgressWithObject);
KV_NOTIFICATION(kNotifyUserCredentialsWrong);
KV_NOTIFICATION(kNotifyUserForceStart);
KV_NOTIFICATION(kNotifyUseRouteWithObject);
KV_NOTIFICATION(kNotifyVoiceFeedbackCustomCheering);
KV_NOTIFICATION(kNotifyVoiceFeedbackFileNotFoundForText);
KV_NOTIFICATION(kNotifyVoiceFeedbackGiveFeedback);
KV_NOTIFICATION(kNotifyVoiceFeedbackPlaySessionSummaryWithObject);
KV_NOTIFICATION(kNotifyVoiceFeedbackTextWithObject);
KV_NOTIFICATION(kNotifyVoiceFeedbackTextWithObjectAndPriority);
KV_NOTIFICATION(kNotifyVoiceSettingsChanged);
KV_NOTIFICATION(kNotifyWahooDongleStatusChanged);
KV_NOTIFICATION(kNotifyWeatherDidUpdate);
KV_NOTIFICATION(kNotifyWeatherLocationDidChanged);
KV_NOTIFICATION(kNotifyWillRequestAppsMe);
KV_NOTIFICATION(kNotifyWillRequestUsersMe);
KV_NOTIFICATION(kNotifyWorkoutDoneWithObject);
KV_NOTIFICATION(kNotifyWorkoutSessionStartedWithObject);
KV_NOTIFICATION(kSplitCalculatorNewSplitAvailable);

inline constexpr char kNotifyDisableShowSensorDialog[] = "kDisableShowSensorDialog";
inline constexpr char kNotifyEnableShowSensorDialog[] = "kEnableShowSensorDialog";

#undef KV_NOTIFICATION

// Key of the payload in a notification's user info.
inline constexpr char kNotificationUserObjectKey[] = "userObject";

// Posts on the calling thread on the default center: with {"userObject": payload} when the
// payload is not null, else with no user info.
void postNotificationNameObjectUserObject(const std::string& name, const void* sender, platform::Value payload = {});
void postNotificationNameObjectUserObject(const char* name, const void* sender, platform::Value payload = {});

// Whether a "kNotifySettingsData" tells of the setting `name`. The settings object sends the
// changed settings with their new values as the user info; the cloud module sends the list of
// the names it took from other devices as the payload (the values are then on the settings).
bool settingsDataNamesSetting(const platform::Notification& notification, std::string_view name);

// Posts name (no sender, no payload) on the next turn of the main loop, if anyone observes it
// now: a screen's redraw signal that costs nothing while no screen listens (headless).
void postNotificationNameLaterOnMain(const char* name);

// Posts name (no sender, no payload) on the main thread: at once when called there, else
// queued to the main loop, returning only after every observer has run.
void postNotificationNameOnMainThread(const std::string& name);
