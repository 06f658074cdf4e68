/*
 * Reads demo rides from a text resource and puts them in the order in which they are to be stored.
 * fakeSessions turns the lines into one JSON array; fakeJSONSessionsForCurrentLanguage splits its
 * rides into marked and unmarked ones and repeats the marked ones.
 */
#include "app/screenshot/KVScreenshotFakeSessions.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Paths.h"

std::string KVScreenshotFakeSessions::resourcePath() {
    return platform::files::join(platform::files::join(platform::Paths::resources(), "screenshot"), "FakeSessions.txt");
}

platform::Array KVScreenshotFakeSessions::fakeSessions() {
    auto lines = platform::files::readLines(resourcePath());
    if (!lines) return {};
    std::string joined;
    for (const auto& line : *lines) {
        if (line.empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += line;
    }
    // Lines {A} and {B} become {"sessions": [{A}, {B}]}, so a single malformed line fails the
    // parse and leaves no rides at all.
    auto parsed = platform::json::parse("{\"sessions\": [" + joined + "]}");
    if (!parsed) return {};
    const auto* array = (*parsed)["sessions"].asArray();
    return array ? *array : platform::Array{};
}

platform::Array KVScreenshotFakeSessions::fakeJSONSessionsForCurrentLanguage() {
    platform::Array picked, rest;
    for (const auto& ride : fakeSessions()) {
        std::string note = ride["runSessions"]["additionalInfoData"]["notes"].toString();
        const std::string marker = "use_qv";
        bool marked = note.size() >= marker.size() && note.compare(note.size() - marker.size(), marker.size(), marker) == 0 &&
                      (note.size() == marker.size() || note.compare(note.size() - marker.size() - 2, 2, ", ") == 0);
        (marked ? picked : rest).push_back(ride);
    }
    // With A marked and B and C not, the result is A, A, B, C.
    platform::Array order = picked;
    order.insert(order.end(), picked.begin(), picked.end());
    order.insert(order.end(), rest.begin(), rest.end());
    return order;
}
