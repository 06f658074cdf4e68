/*
 * Turns sound files and memory buffers into sources of interleaved 16-bit frames that can be read
 * and sought. A file goes by its extension to libmpg123 or libsndfile, each wrapped in a source
 * class; another class reads a shared buffer, and another puts off opening a measured file until
 * its first read. The functions at the end choose the class and hand out a file source only after
 * its open() succeeded, or a deferred one that opens itself later. Lengths and positions count
 * frames, one sample per channel, so a stereo frame takes 4 bytes.
 */
#include "platform/audio/AudioSource.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/Files.h"

namespace platform {

namespace {

// Returns false so that a caller can report and fail in one statement; with a null `error` the
// text is dropped.
bool decodeFailure(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Both decoders check a newly opened file here, because the channel count later sizes buffers and
// the mp3 read divides by it, which 0 channels would break.
bool acceptableFormat(const AudioFormat& f, const std::string& path, std::string* error) {
    if (f.channels < 1 || f.channels > kMaxChannels)
        return decodeFailure(error, path + ": " + std::to_string(f.channels) + " channels (at most " +
                               std::to_string(kMaxChannels) + ")");
    if (f.sampleRate < 1 || f.sampleRate > kMaxSampleRate)
        return decodeFailure(error, path + ": sample rate " + std::to_string(f.sampleRate) + " Hz");
    return true;
}

// Goes by the name alone, in either case: "Song.MP3" is taken for MPEG audio, while an mp3 named
// "song.wav" goes to libsndfile.
bool isMpegAudioFile(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The parameter is unsigned because tolower is undefined for negative values, which bytes of a
    // UTF-8 name can be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".mp3" || ext == ".mp2" || ext == ".mpga";
}

// ---- mp3 ----

// A short file read whole, for the decoder to read from memory: libmpg123 reads a file in small
// pieces and seeks back and forth while it scans, a system call each.
struct MemoryFile {
    std::string bytes;
    std::size_t at = 0;

    static mpg123_ssize_t read(void* handle, void* out, std::size_t n) {
        auto* f = static_cast<MemoryFile*>(handle);
        // `at` never passes the size, so the subtraction cannot wrap. At the end n becomes 0,
        // which libmpg123 takes as the end of the file.
        n = std::min(n, f->bytes.size() - f->at);
        std::memcpy(out, f->bytes.data() + f->at, n);
        f->at += n;
        return mpg123_ssize_t(n);
    }
    static off_t seek(void* handle, off_t offset, int whence) {
        auto* f = static_cast<MemoryFile*>(handle);
        // In a file of 1000 bytes, SEEK_END with offset -128 gives 872, where an ID3v1 tag would
        // begin.
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(f->at) : off_t(f->bytes.size());
        const off_t to = base + offset;
        // The size itself is a valid place, from which a read gives 0 bytes; a refused seek leaves
        // `at` where it was.
        if (to < 0 || to > off_t(f->bytes.size())) return -1;
        f->at = std::size_t(to);
        return to;
    }
};

// Files up to this size are read whole into memory (words, beeps); larger ones (music) from disk.
constexpr std::int64_t kMaxMemoryFileBytes = 1024 * 1024;

// Decodes MPEG audio through one libmpg123 handle, which can be opened again for another file
// without being made anew. The handle reads either from disk or from memory_, which this object
// owns.
class Mp3Source final : public AudioSource {
public:
    ~Mp3Source() override {
        if (mh_) {
            // Runs before the members are destroyed, since the decoder still points at memory_
            // until it is closed.
            mpg123_close(mh_);
            mpg123_delete(mh_);
        }
    }

    // `exact`: scan the whole file for its true length (files without a frame index).
    bool open(const std::string& path, std::string* error, bool exact) {
        static std::once_flag once;
        // Has to come before the first mpg123_new; call_once keeps this true when two threads open
        // their first files together.
        std::call_once(once, [] { mpg123_init(); });  // a no-op on newer versions, needed on older
        int err = MPG123_OK;
        if (mh_) {
            // A second open() on the same object: the last file is let go, and the handle with its
            // parameters is kept.
            close();
        } else {
            mh_ = mpg123_new(nullptr, &err);
            if (!mh_) return decodeFailure(error, path + ": " + mpg123_plain_strerror(err));
            mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        }
        mpg123_format_all(mh_);  // a decoder used before still holds the last file's format
        position_ = frames_ = 0;
        const std::int64_t size = files::size(path);
        // A negative size also takes the branch that opens by path, where libmpg123 reports what
        // is wrong.
        if (size >= 0 && size <= kMaxMemoryFileBytes) {
            auto bytes = files::read(path);
            if (!bytes) return decodeFailure(error, path + ": cannot read the file");
            // On the heap, so that the address given to the decoder stays the same until close()
            // or the next open.
            memory_ = std::make_unique<MemoryFile>();
            memory_->bytes = std::move(*bytes);
            if (mpg123_replace_reader_handle(mh_, &MemoryFile::read, &MemoryFile::seek, nullptr) != MPG123_OK ||
                mpg123_open_handle(mh_, memory_.get()) != MPG123_OK)
                return decodeFailure(error, path + ": " + mpg123_strerror(mh_));
        } else if (mpg123_open(mh_, path.c_str()) != MPG123_OK) {
            return decodeFailure(error, path + ": " + mpg123_strerror(mh_));
        }
        long rate = 0;
        int channels = 0, encoding = 0;
        // Makes the decoder read up to the first frame, so a file that holds no MPEG audio is
        // found out here.
        if (mpg123_getformat(mh_, &rate, &channels, &encoding) != MPG123_OK)
            return decodeFailure(error, path + ": not an MPEG audio file (" + std::string(mpg123_strerror(mh_)) + ")");
        format_ = {int(rate), channels};
        if (!acceptableFormat(format_, path, error)) return false;
        // Always 16-bit at the file's own rate and channel count.
        mpg123_format_none(mh_);
        // The only format left allowed, so read() can count on 2-byte samples and an unchanging
        // frame size. On the next open() the handle must accept all formats again to detect that
        // file's own.
        mpg123_format(mh_, rate, channels, MPG123_ENC_SIGNED_16);
        // Has to come before mpg123_length, which without a scan may give only an estimate.
        if (exact) mpg123_scan(mh_);
        const off_t length = mpg123_length(mh_);
        // A negative result means the length is unknown; it is kept as 0.
        frames_ = length > 0 ? std::int64_t(length) : 0;
        return true;
    }

    // Ends reading the file; the decoder stays for the next open().
    void close() {
        // The decoder lets go of the buffer before the buffer is freed.
        mpg123_close(mh_);
        memory_.reset();
    }

    void tags(AudioFileInfo& info) {
        // The tags belong to the handle and go with it, so the strings are copied out while the
        // file is open.
        if (!(mpg123_meta_check(mh_) & MPG123_ID3)) return;
        mpg123_id3v1* v1 = nullptr;
        mpg123_id3v2* v2 = nullptr;
        if (mpg123_id3(mh_, &v1, &v2) != MPG123_OK) return;
        auto text = [](const mpg123_string* s) {
            // `fill` can count the closing zero, so the copy stops at the first zero byte within
            // it.
            return s && s->p && s->fill > 0 ? std::string(s->p, strnlen(s->p, s->fill)) : std::string();
        };
        auto fixed = [](const char* p, std::size_t n) {
            // ID3v1 fields have a fixed width, padded with zeros or spaces, and a full one has no
            // closing zero; hence the bounded length.
            std::string s(p, strnlen(p, n));
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        };
        if (v2) {
            info.title = text(v2->title);
            info.artist = text(v2->artist);
            info.album = text(v2->album);
        }
        if (v1) {
            // ID3v2 goes first because ID3v1 cuts a title off at 30 characters; the older tag only
            // fills fields that are still empty.
            if (info.title.empty()) info.title = fixed(v1->title, sizeof v1->title);
            if (info.artist.empty()) info.artist = fixed(v1->artist, sizeof v1->artist);
            if (info.album.empty()) info.album = fixed(v1->album, sizeof v1->album);
        }
    }

    AudioFormat format() const override { return format_; }
    // Where the length was unknown or too low, the count grows with what has been read, so the
    // position never lies beyond it.
    std::int64_t frames() const override { return std::max(frames_, position_); }
    std::int64_t position() const override { return position_; }
    bool seek(std::int64_t frame) override {
        frame = std::clamp<std::int64_t>(frame, 0, frames_);
        const off_t at = mpg123_seek(mh_, off_t(frame), SEEK_SET);
        if (at < 0) return false;
        // Takes the place the decoder reports, which need not be the one asked for.
        position_ = at;
        return true;
    }
    std::int64_t read(std::int16_t* out, std::int64_t frames) override {
        const std::size_t frameBytes = sizeof(std::int16_t) * std::size_t(format_.channels);
        // For 4096 stereo frames: 4 bytes each, 16384 wanted. `out` must have room for all of
        // them.
        std::size_t wanted = std::size_t(frames) * frameBytes, got = 0;
        auto* bytes = reinterpret_cast<unsigned char*>(out);
        while (got < wanted) {
            std::size_t done = 0;
            const int rc = mpg123_read(mh_, bytes + got, wanted - got, &done);
            got += done;
            // MPG123_NEW_FORMAT only announces a format and may come with no bytes, so the loop
            // goes on. The end, an error or an empty result stops it, and what was decoded before
            // that still counts.
            if (rc == MPG123_DONE || (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) || (done == 0 && rc != MPG123_NEW_FORMAT))
                break;
        }
        // With 10000 bytes of stereo this returns 2500 frames; 0 tells the caller that nothing
        // more came.
        const std::int64_t n = std::int64_t(got / frameBytes);
        position_ += n;
        return n;
    }

private:
    std::unique_ptr<MemoryFile> memory_;  // what the decoder reads, for a short file
    mpg123_handle* mh_ = nullptr;
    AudioFormat format_;
    std::int64_t frames_ = 0, position_ = 0;
};

// ---- everything libsndfile reads ----

class SndfileSource final : public AudioSource {
public:
    ~SndfileSource() override {
        if (sf_) sf_close(sf_);
    }

    // Meant for one call per object, unlike Mp3Source::open(): sf_ is set without closing an
    // earlier file. After a refused format the destructor closes it.
    bool open(const std::string& path, std::string* error) {
        SF_INFO info{};
        sf_ = sf_open(path.c_str(), SFM_READ, &info);
        // There is no handle to ask after a failed open; with null, libsndfile gives the reason
        // for the last failure.
        if (!sf_) return decodeFailure(error, path + ": " + sf_strerror(nullptr));
        format_ = {info.samplerate, info.channels};
        frames_ = info.frames > 0 ? std::int64_t(info.frames) : 0;
        seekable_ = info.seekable != 0;
        return acceptableFormat(format_, path, error);
    }

    void tags(AudioFileInfo& info) {
        auto get = [this](int which) {
            const char* s = sf_get_string(sf_, which);
            return s ? std::string(s) : std::string();
        };
        info.title = get(SF_STR_TITLE);
        info.artist = get(SF_STR_ARTIST);
        info.album = get(SF_STR_ALBUM);
    }

    AudioFormat format() const override { return format_; }
    std::int64_t frames() const override { return frames_; }
    std::int64_t position() const override { return position_; }
    bool seek(std::int64_t frame) override {
        // For input that can only be read forward; the position stays as it was.
        if (!seekable_) return false;
        frame = std::clamp<std::int64_t>(frame, 0, frames_);
        const sf_count_t at = sf_seek(sf_, sf_count_t(frame), SEEK_SET);
        if (at < 0) return false;
        position_ = at;
        return true;
    }
    std::int64_t read(std::int16_t* out, std::int64_t frames) override {
        // Counts in frames, not samples, so `out` needs room for `frames` times the channel count.
        const sf_count_t n = sf_readf_short(sf_, out, sf_count_t(frames));
        if (n <= 0) return 0;
        position_ += n;
        return n;
    }

private:
    SNDFILE* sf_ = nullptr;
    AudioFormat format_;
    std::int64_t frames_ = 0, position_ = 0;
    bool seekable_ = false;
};

// ---- memory ----

class PcmSource final : public AudioSource {
public:
    explicit PcmSource(std::shared_ptr<const PcmBuffer> pcm) : pcm_(std::move(pcm)) {}
    AudioFormat format() const override { return pcm_->format; }
    std::int64_t frames() const override { return pcm_->frames(); }
    std::int64_t position() const override { return position_; }
    bool seek(std::int64_t frame) override {
        position_ = std::clamp<std::int64_t>(frame, 0, frames());
        return true;
    }
    std::int64_t read(std::int16_t* out, std::int64_t frames) override {
        // At frame 90 of 100, a request for 64 is cut to 10; in stereo that copies 40 bytes from
        // sample 180 on. At the end n is 0 and nothing is copied.
        const std::int64_t n = std::min(frames, this->frames() - position_);
        if (n <= 0) return 0;
        const std::size_t ch = std::size_t(pcm_->format.channels);
        std::memcpy(out, pcm_->samples.data() + std::size_t(position_) * ch, std::size_t(n) * ch * sizeof(std::int16_t));
        position_ += n;
        return n;
    }

private:
    std::shared_ptr<const PcmBuffer> pcm_;
    std::int64_t position_ = 0;
};

// A file whose length is known: opened when its first frames are read, so that an output that
// only logs what played never decodes it.
class DeferredFileSource final : public AudioSource {
public:
    DeferredFileSource(std::string path, AudioFileLength length) : path_(std::move(path)), length_(length) {}
    AudioFormat format() const override { return length_.format; }
    std::int64_t frames() const override { return length_.frames; }
    std::int64_t position() const override { return file_ ? file_->position() : position_; }
    bool seek(std::int64_t frame) override {
        if (file_) return file_->seek(frame);
        position_ = std::clamp<std::int64_t>(frame, 0, length_.frames);
        return true;
    }
    std::int64_t read(std::int16_t* out, std::int64_t frames) override {
        if (!file_) {
            file_ = openFile();
            // The noted position is applied once, at opening. If that fails the file is dropped
            // and the read gives 0 frames; position_ is kept, so a later read tries again.
            if (!file_ || (position_ > 0 && !file_->seek(position_))) {
                file_.reset();
                return 0;
            }
        }
        // Never reads past the measured length, even if the decoder has more: with 1000 frames
        // measured and 900 read, a request for 4096 is cut to 100.
        const std::int64_t left = length_.frames - file_->position();
        return left > 0 ? file_->read(out, std::min(frames, left)) : 0;
    }

private:
    std::unique_ptr<AudioSource> openFile() const {
        if (isMpegAudioFile(path_)) {
            auto source = std::make_unique<Mp3Source>();
            // Scanned as every other open of it is: the decoder's first frames after the scan
            // differ by a few samples from those of a fresh start.
            if (!source->open(path_, nullptr, true)) return nullptr;
            return source;
        }
        auto source = std::make_unique<SndfileSource>();
        if (!source->open(path_, nullptr)) return nullptr;
        return source;
    }

    std::string path_;
    AudioFileLength length_;
    std::int64_t position_ = 0;
    std::unique_ptr<AudioSource> file_;
};

}  // namespace

// Picks the decoder by extension and returns a source ready to read from frame 0, or null with the
// reason. An mp3 is scanned in full, so that its length is exact.
std::unique_ptr<AudioSource> openAudioFile(const std::string& path, std::string* error) {
    std::error_code ec;
    // The error_code overload does not throw; a directory is turned down here as well.
    if (!std::filesystem::is_regular_file(path, ec)) {
        decodeFailure(error, path + ": no such file");
        return nullptr;
    }
    if (isMpegAudioFile(path)) {
        auto source = std::make_unique<Mp3Source>();
        if (!source->open(path, error, true)) return nullptr;
        return source;
    }
    auto source = std::make_unique<SndfileSource>();
    if (!source->open(path, error)) return nullptr;
    return source;
}

std::optional<AudioFileInfo> readAudioFileInfo(const std::string& path, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        decodeFailure(error, path + ": no such file");
        return std::nullopt;
    }
    AudioFileInfo info;
    if (isMpegAudioFile(path)) {
        Mp3Source source;
        // Not scanned, which keeps reading tags quick; the duration of an mp3 without a frame
        // index may then be an estimate.
        if (!source.open(path, error, false)) return std::nullopt;
        source.tags(info);
        info.format = source.format();
        info.duration = source.duration();
    } else {
        SndfileSource source;
        if (!source.open(path, error)) return std::nullopt;
        source.tags(info);
        info.format = source.format();
        info.duration = source.duration();
    }
    return info;
}

std::optional<AudioFileLength> measureAudioFile(const std::string& path, std::string* error) {
    const std::int64_t size = files::size(path);
    if (size >= 0 && size <= kMaxMemoryFileBytes && isMpegAudioFile(path)) {
        // One decoder kept for every short mp3: a new one is a large block of fresh pages.
        static std::mutex mutex;
        static std::unique_ptr<Mp3Source> scanner;
        // Held for the whole scan, since the decoder serves one file at a time; other threads
        // measuring short mp3s wait here.
        std::lock_guard lock(mutex);
        if (!scanner) scanner = std::make_unique<Mp3Source>();
        const bool opened = scanner->open(path, error, true);
        // Copied before close(), and before `opened` is looked at, so that close() runs after a
        // failed open too and the file's bytes are not held until the next call.
        AudioFileLength length{scanner->format(), scanner->frames()};
        scanner->close();
        if (!opened) return std::nullopt;
        return length;
    }
    auto source = openAudioFile(path, error);  // an mp3 is scanned frame by frame, not decoded
    if (!source) return std::nullopt;
    return AudioFileLength{source->format(), source->frames()};
}

std::unique_ptr<AudioSource> openMeasuredAudioFile(const std::string& path, const AudioFileLength& length) {
    // Only the measurement is checked, not the file: one that has since gone shows up as a first
    // read of 0 frames.
    if (!length.format.valid() || length.frames < 0) return nullptr;
    return std::make_unique<DeferredFileSource>(path, length);
}

std::unique_ptr<AudioSource> makePcmSource(std::shared_ptr<const PcmBuffer> pcm) {
    if (!pcm || !pcm->format.valid()) return nullptr;
    return std::make_unique<PcmSource>(std::move(pcm));
}

// Decodes a whole file into memory, for sounds that withPcm() or makePcmSource() can then play
// many times without the file.
std::shared_ptr<PcmBuffer> decodeAudioFile(const std::string& path, std::string* error) {
    auto source = openAudioFile(path, error);
    if (!source) return nullptr;
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->format = source->format();
    const std::size_t ch = std::size_t(pcm->format.channels);
    // The scanned length is exact: one block of the right size, not a doubling series of them.
    pcm->samples.reserve(std::size_t(std::max<std::int64_t>(source->frames(), 0)) * ch);
    constexpr std::int64_t kChunk = 4096;
    std::vector<std::int16_t> chunk(std::size_t(kChunk) * ch);
    for (;;) {
        // The loop ends on what read() gives, not on frames(), which only sizes the reservation:
        // 10000 frames come as 4096, 4096 and 1808, then 0.
        const std::int64_t n = source->read(chunk.data(), kChunk);
        if (n <= 0) break;
        // Only the n frames just read are appended; the rest of the chunk still holds samples from
        // the round before.
        pcm->samples.insert(pcm->samples.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(std::size_t(n) * ch));
    }
    return pcm;
}

}  // namespace platform
