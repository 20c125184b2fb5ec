// The peer of the song row of bench/media/run: one process reading the tags and the duration of
// every song straight through libavformat, nothing else.
//   tags_peer FILE...     prints "songs N" with N the songs that had a title

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cstdio>

int main(int argc, char **argv)
{
    av_log_set_level(AV_LOG_ERROR);
    int tagged = 0;
    double total = 0;
    for (int i = 1; i < argc; ++i) {
        AVFormatContext *format = nullptr;
        if (avformat_open_input(&format, argv[i], nullptr, nullptr) < 0)
            continue;
        if (avformat_find_stream_info(format, nullptr) >= 0) {
            if (format->duration != AV_NOPTS_VALUE)
                total += format->duration / double(AV_TIME_BASE);
            bool title = false;
            const char *keys[] = {"title", "artist", "album", "date"};
            for (const char *key : keys) {
                const AVDictionaryEntry *entry =
                    av_dict_get(format->metadata, key, nullptr, AV_DICT_MATCH_CASE);
                title = title || (entry && key == keys[0]);
            }
            tagged += title;
        }
        avformat_close_input(&format);
    }
    std::printf("songs %d duration %.0f\n", tagged, total);
    return tagged == argc - 1 ? 0 : 1;
}
