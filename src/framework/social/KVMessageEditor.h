#pragma once
// Opens the post editor through the framework delegate, always on the main thread (a call from
// another thread is handed there without waiting). The editor answers `editor` later.
#include <memory>
#include <string>

#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVMessageEditingViewDelegate.h"
#include "platform/MainLoop.h"

inline void showMessageEditorOnMainThread(const std::shared_ptr<KVFrameworkDelegate>& delegate, const std::string& text,
                                          std::weak_ptr<KVMessageEditingViewDelegate> editor) {
    if (!delegate) return;
    auto& loop = platform::MainLoop::main();
    if (!loop.isMainThread()) {
        loop.post([delegate, text, editor] { delegate->showMessageEditingViewForMessageDelegate(text, editor); });
        return;
    }
    delegate->showMessageEditingViewForMessageDelegate(text, std::move(editor));
}
