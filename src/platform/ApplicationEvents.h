#pragma once
// The application's life-cycle notifications, posted without sender on the main thread as the
// application's state changes (ui::Application). Modules below the view layer observe them by
// these names.
namespace platform {

inline constexpr const char* kApplicationDidBecomeActive = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActive = "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackground = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForeground = "ApplicationWillEnterForegroundNotification";
// The process is about to end normally.
inline constexpr const char* kApplicationWillTerminate = "ApplicationWillTerminateNotification";

}  // namespace platform
