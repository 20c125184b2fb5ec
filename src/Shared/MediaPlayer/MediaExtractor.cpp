#include "Shared/MediaPlayer/MediaExtractor.h"

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/HTTP/NetworkLimits.h"
#include "Shared/MediaPlayer/ImageHelpers.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

struct FormatCloser
{
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecCloser
{
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

int interruptCallback(void *opaque)
{
    const auto *cancel = static_cast<const std::atomic<bool> *>(opaque);
    return cancel && cancel->load() ? 1 : 0;
}

// Containers spell their keys in their own case (Matroska "ARTIST", Vorbis comments as the tagger
// wrote them): one key in any case is the same tag.
QString tag(const AVDictionary *dict, const char *key)
{
    const AVDictionaryEntry *entry = av_dict_get(dict, key, nullptr, 0);
    return entry ? QString::fromUtf8(entry->value).trimmed() : QString();
}

// One tag set in container order: a later set overwrites an earlier one where it has the key.
void applyTags(const AVDictionary *dict, MediaExtraction &out)
{
    if (!dict)
        return;
    const auto take = [dict](const char *key, QString &field) {
        const QString value = tag(dict, key);
        if (!value.isEmpty())
            field = value;
    };
    take("title", out.title);
    take("artist", out.artist);
    take("album", out.album);
    // ID3 year (TYER/TDRC) and the iTunes release date both arrive as "date".
    if (out.year.isEmpty())
        take("date", out.year);
    if (out.year.isEmpty())
        take("year", out.year);
}

QImage toImage(const AVFrame *frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return {};
    SwsContext *sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        return {};
    QImage image(frame->width, frame->height, QImage::Format_RGB888);
    uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    return image;
}

// Decodes from the key frame before `target` up to the first frame at or after it.
QImage grabFrame(AVFormatContext *format, int streamIndex, qint64 target)
{
    AVStream *stream = format->streams[streamIndex];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return {};
    std::unique_ptr<AVCodecContext, CodecCloser> ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0)
        return {};
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return {};
    if (av_seek_frame(format, streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(format, streamIndex, 0, AVSEEK_FLAG_BACKWARD);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameFree> last(av_frame_alloc());
    bool haveLast = false;
    bool draining = false;
    while (true) {
        if (!draining) {
            const int rc = av_read_frame(format, packet.get());
            if (rc < 0) {
                draining = true;
                avcodec_send_packet(ctx.get(), nullptr);
            } else {
                if (packet->stream_index == streamIndex)
                    avcodec_send_packet(ctx.get(), packet.get());
                av_packet_unref(packet.get());
            }
        }
        int rc;
        while ((rc = avcodec_receive_frame(ctx.get(), frame.get())) == 0) {
            const qint64 pts = frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE && pts >= target)
                return toImage(frame.get());
            av_frame_unref(last.get());
            av_frame_move_ref(last.get(), frame.get());
            haveLast = true;
        }
        if (rc == AVERROR_EOF || (draining && rc != AVERROR(EAGAIN)))
            break;
    }
    // The target lies past the last frame: the last one decoded is the closest.
    return haveLast ? toImage(last.get()) : QImage();
}

// The duration in AV_TIME_BASE units when the container's header settles it for a file of audio
// tracks only, as avformat_find_stream_info would derive it from the same header; AV_NOPTS_VALUE
// when only reading packets tells (no duration in the header, streams that appear while reading,
// a video track) or when the demuxer times the file from its packets anyway.
qint64 headerDuration(const AVFormatContext *format)
{
    if (format->ctx_flags & AVFMTCTX_NOHEADER)
        return AV_NOPTS_VALUE;
    const char *name = format->iformat->name;
    if (std::strcmp(name, "mpeg") == 0 || std::strcmp(name, "mpegts") == 0)
        return AV_NOPTS_VALUE;
    qint64 longest = AV_NOPTS_VALUE;
    bool audio = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            return AV_NOPTS_VALUE;
        audio = true;
        if (format->duration != AV_NOPTS_VALUE)
            continue;
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
            return AV_NOPTS_VALUE;
        longest =
            std::max<qint64>(longest, av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
    }
    if (!audio)
        return AV_NOPTS_VALUE;
    return format->duration != AV_NOPTS_VALUE && format->duration > 0 ? format->duration : longest;
}

} // namespace

qint64 MediaExtractor::frameTimestamp(qint64 duration)
{
    return duration * 59 / 139;
}

QImage MediaExtractor::scaledFrame(const QImage &frame)
{
    const int shorter = std::min(frame.width(), frame.height());
    if (frame.isNull() || shorter <= 360)
        return frame;
    const double factor = 360.0 / shorter;
    Image image;
    image.bitmap = frame;
    return resize(image, QSizeF(frame.width() * factor, frame.height() * factor)).bitmap;
}

MediaExtraction MediaExtractor::extract(const QUrl &source, const Options &options)
{
    MediaExtraction out = extractUnchecked(source, options);
    // Whatever was read before the cancel may be partial: a caller must not take it as the file's.
    out.cancelled = options.cancel && options.cancel->load();
    return out;
}

MediaExtraction MediaExtractor::extractUnchecked(const QUrl &source, const Options &options)
{
    // Damaged files are expected here; FFmpeg's own warnings would only flood the log.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    MediaExtraction out;
    QByteArray location;
    AVDictionary *openOptions = nullptr;
    if (source.isLocalFile()) {
        location = QFileInfo(source.toLocalFile()).absoluteFilePath().toUtf8();
    } else {
        const QString scheme = source.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return out;
        QUrl request = source;
        // Credentials in the URL are dropped by FFmpeg when a redirect leads elsewhere.
        if (const auto credential = CredentialCache::lookup(CredentialCache::hostKey(source))) {
            request.setUserName(credential->user);
            request.setPassword(credential->password);
            av_dict_set(&openOptions, "auth_type", "basic", 0);
        }
        location = request.toString(QUrl::FullyEncoded).toUtf8();
        const qint64 timeoutUs =
            std::chrono::duration_cast<std::chrono::microseconds>(NetworkLimits::requestTimeout()).count();
        av_dict_set_int(&openOptions, "rw_timeout", timeoutUs, 0);
    }

    AVFormatContext *raw = avformat_alloc_context();
    if (!raw) {
        av_dict_free(&openOptions);
        return out;
    }
    raw->interrupt_callback.callback = interruptCallback;
    raw->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(options.cancel);
    const int opened = avformat_open_input(&raw, location.constData(), nullptr, &openOptions);
    av_dict_free(&openOptions);
    if (opened < 0)
        return out; // avformat_open_input frees the context on failure
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    // Reading packets to learn the streams costs more than the rest of a song's read together.
    qint64 length = headerDuration(format.get());
    if (length == AV_NOPTS_VALUE) {
        if (avformat_find_stream_info(format.get(), nullptr) < 0)
            return out;
        length = format->duration;
    }
    out.opened = true;

    if (length != AV_NOPTS_VALUE && length > 0)
        out.duration = length / static_cast<double>(AV_TIME_BASE);

    int videoIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            // The first picture that decodes is the artwork. Decoding is left to whoever shows it,
            // unless a file carries several pictures and an earlier one must be judged.
            if (stream->attached_pic.size > 0 && (out.artworkData.isEmpty() || out.artwork().isNull())) {
                out.artworkData = QByteArray(
                    reinterpret_cast<const char *>(stream->attached_pic.data), stream->attached_pic.size);
            }
            continue;
        }
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            videoIndex = static_cast<int>(i);
        if (out.duration <= 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            out.duration = stream->duration * av_q2d(stream->time_base);
    }

    applyTags(format->metadata, out);
    // Ogg and similar containers keep their tags on the audio stream.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            applyTags(format->streams[i]->metadata, out);
    }

    if (videoIndex >= 0) {
        AVStream *stream = format->streams[videoIndex];
        out.hasVideo = true;
        out.width = stream->codecpar->width;
        out.height = stream->codecpar->height;
        if (options.grabFrame) {
            qint64 duration = stream->duration;
            if (duration == AV_NOPTS_VALUE || duration <= 0)
                duration = av_rescale_q(
                    static_cast<qint64>(out.duration * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
            const qint64 start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
            out.frame = grabFrame(format.get(), videoIndex, start + frameTimestamp(duration));
        }
    }
    return out;
}
