/*
 * Turns a battery script or the kernel's power-supply files into Device::setBattery calls. Script
 * text passes from loadBatteryScript through parseBatteryScript to one of two parsers, and the
 * steps they return, ordered by time, are what ScriptedBattery plays with main-loop timers.
 * SysfsBattery looks its folder up afresh for each read and polls with a repeating timer. Both
 * drop their timers in stop(), which their destructors call. The parsers fail with nullopt, and
 * with the reason in *error when the caller passed one.
 */
#include "platform/power/BatterySources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Files.h"

namespace platform {

namespace {

// A script runs on the main loop's clock; a year is longer than any ride or test.
constexpr double kMaxScriptSeconds = 365.0 * 24 * 3600;

bool batteryScriptError(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

std::string trimmedBatteryText(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A whole number or decimal, finite, nothing after it.
bool batteryNumber(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod stops at the first character it cannot use, so "15%" leaves `end` short of the
    // string's end and is refused. It also reads "inf" and "nan", which isfinite turns away. *out
    // is written only on success.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool batteryPercent(const std::string& s, float* level, std::string* error) {
    double v = 0;
    if (!batteryNumber(s, &v) || v < 0 || v > 100) return batteryScriptError(error, "battery level \"" + s + "\" is no percentage from 0 to 100");
    *level = float(v / 100.0);
    return true;
}

bool batteryStateNamed(const std::string& s, Device::BatteryState* state) {
    if (s == "unplugged") *state = Device::BatteryState::Unplugged;
    else if (s == "charging") *state = Device::BatteryState::Charging;
    else if (s == "full") *state = Device::BatteryState::Full;
    else if (s == "unknown") *state = Device::BatteryState::Unknown;
    else return false;
    return true;
}

std::optional<std::vector<BatteryStep>> parseInline(const std::string& text, std::string* error) {
    const auto at = text.rfind('@');
    if (at == std::string::npos) {
        batteryScriptError(error, "battery script \"" + text + "\" needs LEVELS@SECONDS, as in 100,15,5@60");
        return std::nullopt;
    }
    double interval = 0;
    if (!batteryNumber(trimmedBatteryText(text.substr(at + 1)), &interval) || interval <= 0) {
        batteryScriptError(error, "battery script \"" + text + "\": the seconds between levels must be a number above 0");
        return std::nullopt;
    }
    std::vector<BatteryStep> steps;
    // getline yields no item after a trailing comma, so "100,15,@60" has two levels, while an
    // empty item between two commas reaches batteryPercent and is refused.
    std::stringstream levels(text.substr(0, at));
    std::string item;
    while (std::getline(levels, item, ',')) {
        item = trimmedBatteryText(item);
        BatteryStep step;
        // The time follows from the number of levels before this one: "100,15,5@60" gives 0, 60
        // and 120 s, so these steps need no sorting.
        step.atSeconds = interval * double(steps.size());
        if (step.atSeconds > kMaxScriptSeconds) {
            batteryScriptError(error, "battery script \"" + text + "\" runs longer than a year");
            return std::nullopt;
        }
        // The '+' has to go before the number is read: "20+" becomes 0.2 and Charging, while a
        // plain "20" keeps the default Unplugged.
        if (!item.empty() && item.back() == '+') {
            step.state = Device::BatteryState::Charging;
            item.pop_back();
        }
        if (!batteryPercent(item, &step.level, error)) return std::nullopt;
        steps.push_back(step);
    }
    if (steps.empty()) {
        batteryScriptError(error, "battery script \"" + text + "\" has no levels");
        return std::nullopt;
    }
    return steps;
}

std::optional<std::vector<BatteryStep>> parseLines(const std::string& text, std::string* error) {
    std::vector<BatteryStep> steps;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // A line holding only a comment becomes blank and is skipped below, yet it has been
        // counted, so error messages keep the file's own line numbers.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        const std::string where = "battery script line " + std::to_string(lineNumber) + ": ";
        BatteryStep step;
        if (w.size() > 3 || !batteryNumber(w[0], &step.atSeconds) || step.atSeconds < 0 ||
            step.atSeconds > kMaxScriptSeconds) {
            batteryScriptError(error, where + "expected SECONDS PERCENT [unplugged|charging|full|unknown]");
            return std::nullopt;
        }
        std::string reason;
        // A line with only a time leaves `reason` empty, which selects "a level is missing";
        // otherwise batteryPercent has filled it in.
        if (w.size() < 2 || !batteryPercent(w[1], &step.level, &reason)) {
            batteryScriptError(error, where + (reason.empty() ? "a level is missing" : reason));
            return std::nullopt;
        }
        if (w.size() == 3 && !batteryStateNamed(w[2], &step.state)) {
            batteryScriptError(error, where + "unknown battery state \"" + w[2] + "\"");
            return std::nullopt;
        }
        steps.push_back(step);
    }
    if (steps.empty()) {
        batteryScriptError(error, "battery script has no steps");
        return std::nullopt;
    }
    // A file may list its steps in any order. Steps with equal times keep the order of their
    // lines, so of several at 0 s the last one written is the one that stays when
    // ScriptedBattery::start applies them in turn.
    std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.atSeconds < b.atSeconds; });
    return steps;
}

Device::BatteryState sysfsBatteryState(const std::string& status) {
    if (status == "Discharging" || status == "Not charging") return Device::BatteryState::Unplugged;
    if (status == "Charging") return Device::BatteryState::Charging;
    if (status == "Full") return Device::BatteryState::Full;
    return Device::BatteryState::Unknown;
}

// A file that is missing or cannot be opened gives an empty string and no error; batteryFolder and
// read() rely on this to pass over files a driver does not offer.
std::string sysfsFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return trimmedBatteryText(line);
}

}  // namespace

std::optional<std::vector<BatteryStep>> parseBatteryScript(const std::string& text, std::string* error) {
    // The inline form is one line with an "@"; anything else is the file form.
    const std::string t = trimmedBatteryText(text);
    // A '#' rules the inline form out, so a one-line file such as "0 50 # @ start" is read as a
    // step with a comment. The line parser gets the untrimmed text, so that leading blank lines
    // still count in its error messages.
    if (t.find('\n') == std::string::npos && t.find('@') != std::string::npos && t.find('#') == std::string::npos)
        return parseInline(t, error);
    return parseLines(text, error);
}

std::optional<std::vector<BatteryStep>> loadBatteryScript(const std::string& argument, std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(argument, ec)) {
        auto text = files::read(argument, error);
        if (!text) return std::nullopt;
        return parseBatteryScript(*text, error);
    }
    // Without this check a mistyped path would go to the line parser and be reported as a
    // malformed first line.
    if (argument.find('@') == std::string::npos) {
        batteryScriptError(error, "battery script \"" + argument + "\" is neither a file nor LEVELS@SECONDS (as in 100,15,5@60)");
        return std::nullopt;
    }
    return parseBatteryScript(argument, error);
}

// ---- ScriptedBattery ----

ScriptedBattery::~ScriptedBattery() { stop(); }

void ScriptedBattery::start() {
    // A second start would otherwise leave two sets of timers running.
    stop();
    for (const BatteryStep& step : steps_) {
        if (step.atSeconds <= 0) {
            Device::current().setBattery(step.level, step.state);
            continue;
        }
        // The step is captured by copy, so the callback depends neither on this object nor on
        // steps_.
        timers_.push_back(MainLoop::main().callAfter(step.atSeconds, [step] {
            Device::current().setBattery(step.level, step.state);
        }));
    }
}

void ScriptedBattery::stop() {
    for (auto id : timers_) MainLoop::main().cancel(id);
    timers_.clear();
}

// ---- SysfsBattery ----

SysfsBattery::SysfsBattery(std::string root) : root_(std::move(root)) {}

// The poll's callback uses `this`, so the timer has to end before the object does.
SysfsBattery::~SysfsBattery() { stop(); }

std::string SysfsBattery::batteryFolder() const {
    for (const std::string& name : files::list(root_)) {
        const std::string folder = files::join(root_, name);
        // A supply without a "present" file passes, since its empty text differs from "0"; only an
        // explicit 0 rules a battery out.
        if (sysfsFirstLine(files::join(folder, "type")) == "Battery" && sysfsFirstLine(files::join(folder, "present")) != "0")
            return folder;
    }
    return {};
}

bool SysfsBattery::present() const { return !batteryFolder().empty(); }

std::optional<std::pair<float, Device::BatteryState>> SysfsBattery::read() const {
    const std::string folder = batteryFolder();
    if (folder.empty()) return std::nullopt;
    double capacity = 0;
    if (!batteryNumber(sysfsFirstLine(files::join(folder, "capacity")), &capacity)) {
        // Older drivers give charge (or energy) now and when full instead.
        double now = 0, full = 0;
        // Both values have to come from the same pair, as charge and energy differ in unit:
        // 2400000 of 4000000 gives 60 %. A full value of 0 or less yields no reading, which also
        // avoids a division by zero.
        bool ok = batteryNumber(sysfsFirstLine(files::join(folder, "charge_now")), &now) &&
                  batteryNumber(sysfsFirstLine(files::join(folder, "charge_full")), &full);
        if (!ok)
            ok = batteryNumber(sysfsFirstLine(files::join(folder, "energy_now")), &now) &&
                 batteryNumber(sysfsFirstLine(files::join(folder, "energy_full")), &full);
        if (!ok || full <= 0) return std::nullopt;
        capacity = 100.0 * now / full;
    }
    const float level = float(std::clamp(capacity, 0.0, 100.0) / 100.0);
    return std::make_pair(level, sysfsBatteryState(sysfsFirstLine(files::join(folder, "status"))));
}

void SysfsBattery::start() {
    auto apply = [this] {
        // Without a reading the device keeps its earlier values until a later poll succeeds.
        if (auto r = read()) Device::current().setBattery(r->first, r->second);
    };
    apply();
    timer_ = Timer::scheduled(kPollInterval, true, apply);
}

void SysfsBattery::stop() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

}  // namespace platform
