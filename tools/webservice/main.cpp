// Runs the stand-in web service (and the web site's pages the application shows) by hand, so
// that the application can be pointed at it:
//
//   fennowlark-webservice [--port N] [--data FILE] [--config FILE] [--voice-packs DIR]
//
// --port         the port on 127.0.0.1 (default: a free one, printed at start)
// --data         seeded users, rides, routes, settings, news, competitions and training plans (JSON;
//                see tools/webservice/sample-data.json)
// --config       the application's configuration whose "appSecret" signs the requests
//                (default: $FENNOWLARK_CONFIG, else resources/config/app.json)
// --voice-packs  the voice packs served as the asset server's, "<system name>_v<version>.zip"
//                each (default: the packs the build recorded)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/Config.h"
#include "support/webservice/FakeWebService.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void onSignal(int) { gStop = 1; }

int usage(const char* why) {
    std::fprintf(stderr, "fennowlark-webservice: %s\nusage: fennowlark-webservice [--port N] [--data FILE] [--config FILE] "
                 "[--voice-packs DIR]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string dataFile, configFile = platform::Config::defaultPath();
    std::string voicePacks = testsupport::FakeWebService::Options{}.voicePacksFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--port" || a == "--data" || a == "--config" || a == "--voice-packs") && i + 1 >= argc)
            return usage("a value is missing");
        if (a == "--port") {
            char* end = nullptr;
            const long p = std::strtol(argv[++i], &end, 10);
            if (!end || *end || p < 1 || p > 65535) return usage("--port takes a number from 1 to 65535");
            port = static_cast<int>(p);
        } else if (a == "--data") {
            dataFile = argv[++i];
        } else if (a == "--config") {
            configFile = argv[++i];
        } else if (a == "--voice-packs") {
            voicePacks = argv[++i];
        } else {
            return usage(("unknown argument " + a).c_str());
        }
    }
    std::string error;
    auto config = platform::Config::load(configFile, &error);
    if (!config) return usage(("cannot read the configuration: " + error).c_str());

    testsupport::FakeWebService::Options options;
    options.appSecret = config->value("appSecret");
    // It may run for days: only the newest requests are kept, with the start of their bodies.
    options.maxKeptRequests = 200;
    options.maxKeptBodyBytes = 64 * 1024;
    options.voicePacksFolder = voicePacks;
    testsupport::FakeWebService service(options);
    if (!dataFile.empty() && !service.loadData(dataFile, &error)) return usage(error.c_str());
    if (service.start(port) == 0) return usage("cannot listen on 127.0.0.1 at that port");

    std::printf("serving %s\n", service.baseUrl().c_str());
    std::printf("point the application at it with a configuration whose \"serverBaseUrl\" is that address\n");
    std::printf("and whose \"productHomepageUrl\" is %s for the web site's pages (the terms of service)\n",
                service.siteUrl().c_str());
    std::printf("and whose \"vfbVoicesBaseUrl\" is %s for the voice packs in %s\n", service.assetBaseUrl().c_str(),
                voicePacks.empty() ? "(none)" : voicePacks.c_str());
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!gStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    service.stop();
    std::printf("%zu requests served\n", service.requestCount());
    return 0;
}
