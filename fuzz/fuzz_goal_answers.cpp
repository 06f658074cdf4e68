// What the web service answers about competitions and training plans, and the remote test
// harness's request line: the first byte chooses the reader; garbage gives nothing, never a
// crash or an overread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/records/Competition.h"
#include "framework/server/TestSuiteModule.h"
#include "framework/server/operations/KVServerRequestCompetitions.h"
#include "framework/server/operations/KVServerRequestTrainingPlans.h"
#include "platform/Json.h"

// The first byte modulo 6 picks the reader and is cut off; the rest is the reader's text, so a
// seed starting with the character "0" (48) reaches case 0 and one starting with "5" (53) gives 5.
// The results are dropped: a finding here is a crash or a sanitizer report, not a wrong value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Tested before the JSON parse because this reader takes the raw text, which need not be JSON.
    if (data[0] % 6 == 5) {
        (void)TestSuiteModule::loggableRequest(text);
        return 0;
    }
    auto answer = platform::json::parse(text);
    if (!answer) return 0;
    switch (data[0] % 6) {
        case 0: {
            KVServerRequestActiveTrainingPlans op({}, std::nullopt);
            (void)op.handleResponseStatusCode2xx(200, *answer);
            break;
        }
        case 1: {
            KVServerRequestAvailableTrainingPlans op;
            (void)op.handleResponseStatusCode2xx(200, *answer);
            break;
        }
        case 2: {
            KVServerRequestCompetitionDetailListOperation op;
            (void)op.handleResponseStatusCode2xx(200, *answer);
            // The same parsed answer goes to a second operation, so one seed exercises both.
            KVServerRequestCreateGhostRun ghost(1, 1);
            (void)ghost.handleResponseStatusCode2xx(200, *answer);
            break;
        }
        case 3: {
            KVServerRequestInviteUsersToCompetition op(1, {});
            (void)op.handleResponseStatusCode2xx(200, *answer);
            KVServerRequestCompetitionListOperation list;
            (void)list.handleResponseStatusCode2xx(200, *answer);
            break;
        }
        // Only remainder 4 gets here, as 5 has returned above.
        default: {
            // Kept in a variable because it is used again after the ranking answer was handled,
            // with the input's length and its evenness as arguments: 7 bytes give 7 and false.
            auto competition = std::make_shared<Competition>();
            KVServerRequestCompetitionRankingOperation op(competition);
            (void)op.handleResponseStatusCode2xx(200, *answer);
            KVServerRequestCompetitionDetailsOperation details(1);
            (void)details.handleResponseStatusCode2xx(200, *answer);
            (void)competition->labelDecriptionIsMetric(static_cast<int32_t>(size), size % 2 == 0);
            break;
        }
    }
    return 0;
}
