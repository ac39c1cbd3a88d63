// Writes the seed corpora of the fuzz targets: a few valid inputs each, made
// with the program's own encoders, in the layouts the targets read (see
// FuzzLink.h and the head of each target).
//
//   make_corpus tests/fuzz/corpus
#include "FuzzLink.h"

#include "files/VoiceTable.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareUpdate.h"
#include "image/SettingsJson.h"
#include "link/CommandCodes.h"
#include "monitor/Status.h"
#include "project/Project.h"
#include "project/Transfer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace kavel;
using fuzz::SeedWriter;

namespace {

// Set once by main from its only argument; Write puts each target's seeds in a subdirectory of
// this path.
QString root;

// Creates the target's directory as needed; a file that cannot be opened or is written short ends
// the program with status 1, so a run that returns 0 has written every seed.
void Write(const char* target, const char* name, const QByteArray& bytes) {
    const QString dir = root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Each value is cut to its low byte by the char cast, so 200 becomes 0xC8 and values above 255
// wrap.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

// Most significant byte first: 2048 gives 00 00 08 00 and 1000 gives 00 00 03 E8.
QByteArray BigEndian(std::uint32_t v) {
    return Bytes({int(v >> 24) & 0xFF, int(v >> 16) & 0xFF, int(v >> 8) & 0xFF, int(v) & 0xFF});
}

// A fresh project whose image is built from its settings, so the seeds carry the bytes the program
// itself would send or save.
struct Project {
    DeviceSettings settings;
    ConfigImage image{};
    VoiceTableBlock voice{};
    Project() {
        NewProject(image, voice, settings);
        BuildImage(settings, image);
    }
};

// The first 20 bytes step by 12, from 0 up to 228 at index 19, so no value wraps past a byte; the
// twelve bytes at offset 20 follow the order the comment below gives.
QByteArray StatusPayload() {
    QByteArray p(kStatusPayloadSize, '\0');
    for (int i = 0; i < 20; ++i)
        p[i] = static_cast<char>(i * 12);
    // Battery, mains, 09:07:05, 31.12.09, signal, SIM card error.
    p.replace(20, 12, Bytes({10, 12, 200, 13, 5, 7, 9, 31, 12, 9, 20, 34}));
    return p;
}

// Raw wire bytes with no header, as the frame decoder target reads them; zeros255 fills the
// largest payload with the one byte COBS has to replace, and letters253 is a long payload with no
// zero at all.
void FrameDecoderSeeds() {
    const QByteArray probe = EncodeFrame({0, cmd::kProbe, Bytes({0x55})});
    const QByteArray ident = EncodeFrame({0, cmd::kIdentify, Bytes({1, 2, 3, 4, 0x1b, 0x0a})});
    const QByteArray status = EncodeFrame({0, cmd::kStatus, StatusPayload()});
    Write("frame_decoder", "probe", probe);
    Write("frame_decoder", "identification", ident);
    Write("frame_decoder", "status", status);
    Write("frame_decoder", "zeros255", EncodeFrame({0, 13, QByteArray(255, '\0')}));
    Write("frame_decoder", "letters253", EncodeFrame({0, 13, QByteArray(253, 'A')}));
    // Stray bytes before the first frame, and lone zeros and a short collection between frames,
    // seed the decoder's drop counting and its resync on the next zero.
    Write("frame_decoder", "garbage_between",
          Bytes({0x41, 0x42}) + probe + Bytes({0, 0, 3, 0xFF, 0}) + ident + status);
}

void ConnectionSeeds() {
    const QByteArray serial = Bytes({1, 2, 3, 4, 0x1b, 0x0a});
    // Raw(0) is the first input byte the connection target reads; the three seeds differ only in
    // which steps get an echo, a reply or silence.
    Write("connection", "identified", SeedWriter().Raw(0).Echo().Reply(serial).Bytes());
    Write("connection", "echo_lost_once",
          SeedWriter().Raw(0).Silent().Echo().Reply(serial).Bytes());
    Write("connection", "unidentified", SeedWriter().Raw(0).Echo().Silent().Bytes());
}

void ProjectReadSeeds() {
    const Project project;
    SeedWriter sections;
    sections.Header().Raw(0);
    // Each item of a transfer section is echoed as its own slice of the built image: item n of a
    // section is itemSize bytes starting at first + n * itemSize.
    for (const TransferSection& s : kTransferSections) {
        for (int item = 0; item < s.items; ++item)
            sections.Echo(QByteArray(reinterpret_cast<const char*>(project.image.data()) + s.first +
                                         item * s.itemSize,
                                     s.itemSize));
    }
    SeedWriter voiceOnly;
    voiceOnly.Header().Raw(1);
    for (const VoicePart& part : kVoiceParts) {
        // A voice part reply is the part's number byte followed by part.size bytes of the voice
        // table from part.first; the same replies go to both writers, so the voice-only seed holds
        // nothing but these.
        const QByteArray reply =
            char(part.number) +
            QByteArray(reinterpret_cast<const char*>(project.voice.data()) + part.first, part.size);
        sections.Reply(reply);
        voiceOnly.Reply(reply);
    }
    Write("project_read", "whole", sections.Bytes());
    Write("project_read", "voice_only", voiceOnly.Bytes());
    // A learned-fob frame arrives before the reply it waits for, so the read must hand it to the
    // other-frame sink and still take the reply after it.
    Write("project_read", "learned_fob_meanwhile",
          SeedWriter()
              .Header()
              .Raw(0)
              .UnaskedThenReply(cmd::kKeeloqLearned, Bytes({3}), Bytes({0, 0, 1, 2}))
              .Bytes());
}

void MonitorSeeds() {
    const QByteArray key = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
    // Raw(0) is the flags byte with no flag set; each following Raw(1) is odd, so it is a tick
    // whose status request gets StatusPayload as its reply.
    Write("monitor", "status_ticks",
          SeedWriter()
              .Header()
              .Raw(0)
              .Raw(1)
              .Reply(StatusPayload())
              .Raw(1)
              .Reply(StatusPayload())
              .Bytes());
    // Every step here is an even byte 0 followed by a code and a counted payload, so the frames
    // are dispatched directly, with key wait and the learning window both open through flag value
    // 3.
    Write("monitor", "unasked",
          SeedWriter()
              .Header()
              .Raw(3) // key wait, learning window open
              .Raw(0)
              .Raw(cmd::kTouchKeyRead)
              .Counted(key)
              .Raw(0)
              .Raw(cmd::kDtmfData)
              .Counted(Bytes({7}))
              .Raw(0)
              .Raw(cmd::kKeeloqLearned)
              .Counted(Bytes({0x12}))
              .Raw(0)
              .Raw(cmd::kStatus)
              .Counted(StatusPayload())
              .Bytes());
}

// Appends the same five replies to any writer and returns it, so each device_files seed ends with
// a listing and can still chain further steps after it.
SeedWriter& Listing(SeedWriter& w) {
    w.Reply(Bytes({0}) + BigEndian(2048) + BigEndian(1000));
    w.Reply(Bytes({0}));
    w.Reply(Bytes({0, 6}) + QByteArray("a.wav"));
    w.Reply(Bytes({0, 13}) + QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2.wav", 10) + Bytes({0, 0}));
    return w.Reply(Bytes({0, 1, 0}));
}

void DeviceFilesSeeds() {
    SeedWriter refresh;
    refresh.Header().Raw(0).Counted({});
    Write("device_files", "refresh", Listing(refresh).Bytes());

    SeedWriter download;
    download.Header().Raw(3).Counted("a.wav");
    // The 8 in the file information equals the two blocks that follow, 5 bytes and 3 bytes, before
    // the empty block that ends the file.
    download.Reply(Bytes({0}) + BigEndian(8)); // file information: 8 bytes
    download.Reply(Bytes({0}));                // open
    download.Reply(Bytes({0, 5}) + "hello");   // block
    download.Reply(Bytes({0, 3}) + "abc");     // block
    download.Reply(Bytes({0, 0}));             // end of file
    download.Reply(Bytes({0}));                // close
    Write("device_files", "download", Listing(download).Bytes());

    SeedWriter upload;
    upload.Header().Raw(4).Counted({});
    // Five single-zero replies, one for each step the comment names.
    for (int i = 0; i < 5; ++i) // open, three blocks, close
        upload.Reply(Bytes({0}));
    Write("device_files", "upload", Listing(upload).Bytes());

    SeedWriter format;
    format.Header(0, 0xFF).Raw(2).Counted({}).Reply(Bytes({0}));
    Write("device_files", "format", Listing(format).Bytes());

    SeedWriter del;
    del.Header().Raw(5).Counted("a.wav").Reply(Bytes({0}));
    // Listing returns the writer, so a second operation (Raw(1) with its own reply) follows the
    // listing in the same seed.
    Write(
        "device_files", "delete_then_info",
        Listing(del).Raw(1).Counted({}).Reply(Bytes({0}) + BigEndian(100) + BigEndian(50)).Bytes());
}

void FobSeeds() {
    Write("fobs", "learned_then_erased",
          SeedWriter()
              .Header(0, 1)
              .Raw(2)
              .Reply({})
              .Raw(2)
              .Raw(cmd::kDtmfData)
              .Counted(Bytes({5}))
              .Raw(cmd::kKeeloqLearned)
              .Counted(Bytes({0x13}))
              .Reply({})
              .Bytes());
    // The two fob seeds differ in their header arguments and in whether a learned frame arrives
    // before the last reply.
    Write("fobs", "window_ran_out", SeedWriter().Header(0, 0).Raw(1).Reply({}).Raw(0).Bytes());
}

void FirmwarePageSeeds() {
    const QByteArray image = QByteArray("firmware!");
    SeedWriter w;
    // The size 1000 + 512 = 1512 goes high byte first: 1512 >> 8 is 5 and 1512 & 0xFF is 232
    // (0xE8), since 5 * 256 + 232 = 1512.
    w.Header().Raw(0).Raw(1).Raw((1000 + 512) >> 8).Raw((1000 + 512) & 0xFF).Counted(image);
    // ReadPage: three parts.
    QByteArray page(kFirmwarePageSize, '\0');
    page.replace(0, 10, "0123456789");
    int at = 0;
    // The page is cut into consecutive slices whose sizes come from kFirmwarePartSizes; at moves
    // past each slice so none overlap.
    for (int size : kFirmwarePartSizes) {
        w.Reply(page.mid(at, size));
        at += size;
    }
    for (int i = 0; i < 3; ++i) // WritePage
        w.Reply({});
    // SendFirmware: page 0 cleared, every body page and the marker written and read back.
    for (int i = 0; i < 3; ++i)
        w.Reply({});
    // The expected traffic is derived with the same helpers the update uses: the body split into
    // pieces of kFirmwarePageData bytes, then the marker as a page of its own.
    const QByteArray body = FirmwareBody(image);
    const auto marker = FirmwareMarker(body.size());
    QList<QByteArray> pages;
    for (int p = 0; p < FirmwareBodyPages(body.size()); ++p)
        pages.append(body.mid(p * kFirmwarePageData, kFirmwarePageData));
    pages.append(QByteArray(reinterpret_cast<const char*>(marker.data()), marker.size()));
    for (const QByteArray& data : pages) {
        for (int i = 0; i < 3; ++i)
            w.Reply({});
        // Each page's data is padded with zeros to the full kFirmwarePageSize, so its slices have
        // the same sizes as the ReadPage replies above.
        QByteArray padded = data;
        padded.append(QByteArray(kFirmwarePageSize - padded.size(), '\0'));
        at = 0;
        for (int size : kFirmwarePartSizes) {
            w.Reply(padded.mid(at, size));
            at += size;
        }
    }
    Write("firmware_pages", "update", w.Bytes());
}

// Each seed is the key byte, the checksum byte, then the file; short_fixed sets bit 0, so the fuzz
// target rewrites the last four of its 200 bytes as the checksum of the first 196.
void ProjectFileSeeds() {
    const Project project;
    Write("project_file", "default",
          Bytes({kDefaultImageKey, 0}) + ProjectFileBytes(project.image, kDefaultImageKey));
    Write("project_file", "other_key", Bytes({0x33, 0}) + ProjectFileBytes(project.image, 0x33));
    Write("project_file", "short_fixed",
          Bytes({0, 1}) + ProjectFileBytes(project.image, 0).left(200));
}

void SettingsJsonSeeds() {
    const Project project;
    // Small objects of a few settings each: the import of a whole file is
    // slow enough to starve the fuzzer.
    const QJsonObject all =
        QJsonDocument::fromJson(SettingsToJson(project.settings).toUtf8()).object();
    // Takes, in the object's own key order, the first count keys whose name contains part, so each
    // seed stays small but holds real exported values.
    auto some = [&](const char* name, const QString& part, int count) {
        QJsonObject object;
        for (auto it = all.begin(); it != all.end() && object.size() < count; ++it) {
            if (it.key().contains(part))
                object.insert(it.key(), it.value());
        }
        Write("settings_json", name, QJsonDocument(object).toJson());
    };
    some("first_settings", QString(), 24);
    some("touch_key", QStringLiteral("ouch"), 12);
    some("thresholds", QStringLiteral("BorderInp"), 6);
    some("fobs", QStringLiteral("KEELOQ"), 8);
    // An empty object and a top-level array make sure the corpus also reaches the import's paths
    // for no keys and for input that is not an object.
    Write("settings_json", "empty_object", "{}");
    Write("settings_json", "not_object", "[1, \"x\", true]");
}

void FirmwareFileSeeds() {
    FirmwareFile file;
    file.text = "Version 1.2";
    file.image = QByteArray(2000, '\x42');
    file.infoValue1 = 7;
    // The firmware_file seeds start with one byte before the file; header_only_fixed sets it to 1
    // and keeps only the first 1024 bytes of the file.
    Write("firmware_file", "small", Bytes({0}) + FirmwareFileBytes(file));
    file.text.clear();
    file.image = QByteArray(1, '\x01');
    Write("firmware_file", "one_byte_image", Bytes({0}) + FirmwareFileBytes(file));
    Write("firmware_file", "header_only_fixed", Bytes({1}) + FirmwareFileBytes(file).left(1024));
}

void FirmwareJournalSeeds() {
    FirmwareJob job{QStringLiteral("/home/user/new.update"),
                    FirmwareBody(QByteArray(12000, '\x42')), QStringLiteral("2587")};
    FirmwareJournalEntry entry = JournalEntryFor(job);
    Write("firmware_journal", "started", FirmwareJournalJson(entry));
    // The three journal seeds are the same entry at three points: just started, part verified with
    // the serial cleared, and verified up to its total.
    entry.verified = 19;
    entry.serial.clear();
    Write("firmware_journal", "cut_at_page_20", FirmwareJournalJson(entry));
    entry.verified = entry.total;
    Write("firmware_journal", "marker_left", FirmwareJournalJson(entry));
}

} // namespace

// Exactly one argument, the corpus directory, is required; otherwise the usage line is printed and
// the program exits with status 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);
    FrameDecoderSeeds();
    ConnectionSeeds();
    ProjectReadSeeds();
    MonitorSeeds();
    DeviceFilesSeeds();
    FobSeeds();
    FirmwarePageSeeds();
    ProjectFileSeeds();
    SettingsJsonSeeds();
    FirmwareFileSeeds();
    FirmwareJournalSeeds();
    return 0;
}
