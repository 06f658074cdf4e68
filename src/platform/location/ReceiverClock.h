#pragma once
// Puts a receiver's fixes on the program's clock. The receiver's own time spaces its fixes (a
// fix keeps its distance in time to the one before, whatever delays its way here), but the
// receiver's clock is outside input: it jumps (week-number rollover dates before the right
// ones, a leap-second correction after a cold start) or runs faster or slower than ours (a log
// played fast). So a fix is stamped on the line its connection started, and the line follows
// the receiver where the two part:
//  - a fix that would be stamped more than kLead after it came (the receiver's clock jumped
//    ahead, or runs fast) is stamped when it came, never before the last stamp: no report can
//    come before its fix, so the line follows at once;
//  - a fix that would be stamped more than kLag before it came is a late report of a past
//    position, or the receiver's clock went back (or runs slow). One such fix keeps its own, old
//    time, and whoever judges ages refuses it; the next fix tells which it was: when it is
//    later and lies on the same new line (no nearer to the old one), the line moves there and
//    the fix is stamped when it came. A burst of late reports comes at once with rising times,
//    each nearer the old line than the one before, and never moves it.
//  - a receiver time that repeats while fixes keep coming (more than kAgreement after the first
//    fix of that time) is a clock that stopped, followed as a step back is: the first such fix
//    keeps its own time, the next one that comes later still is stamped when it came, and so is
//    every fix after it while the time stands.
// One per reading thread, restarted with each connection; not thread-safe.
namespace platform {

class ReceiverClock {
public:
    static constexpr double kLead = 1.0;       // seconds: the spread of a receiver's delays
    static constexpr double kLag = 3.0;        // seconds a fix may come after its time
    static constexpr double kAgreement = 0.5;  // seconds: two fixes on one new line

    // The program's time of a fix the receiver dated `receiverSeconds` (seconds since 1970;
    // negative or not a number: undated), which came at `arrival` (the program's clock). An
    // undated fix is stamped when it came.
    double stamp(double receiverSeconds, double arrival);
    // A new connection: its first fix starts the line again.
    void restart();

private:
    bool anchored_ = false;
    double offset_ = 0;      // program seconds minus receiver seconds, on the line
    double lastStamp_ = 0;   // the latest stamp given on the line
    bool pending_ = false;   // the last fix lay behind the line
    double pendingOffset_ = 0;  // the line that fix would have started
    double pendingReceiverSeconds_ = 0;
    double pendingArrival_ = 0;
    double lastReceiverSeconds_ = -1;  // the last dated fix's
    double firstArrivalOfTime_ = 0;    // when the first fix of that time came
    bool stopped_ = false;             // that time repeats and is followed on arrival
};

}  // namespace platform
