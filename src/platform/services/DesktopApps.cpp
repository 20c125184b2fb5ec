/*
 * Lists the desktop programs that can open a file and starts a chosen one, both through GIO.
 * handlersFor() hands out ids and names, and launch() looks the program up again by such an id, so
 * neither method keeps a GLib object between calls.
 */
#include "platform/services/DesktopApps.h"

#include "platform/Logging.h"

#include <QByteArray>
#include <QFile>
#include <memory>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

// For lists whose nodes and elements both belong to the caller: every element loses one reference
// and the nodes are freed.
struct AppListDeleter
{
    void operator()(GList *list) const { g_list_free_full(list, g_object_unref); }
};

QString fromUtf8(const char *text)
{
    // GIO may have no id for a program. The null becomes an empty string, which handlersFor() then
    // filters out.
    return text ? QString::fromUtf8(text) : QString();
}

class GioDesktopApps : public DesktopApps
{
public:
    QList<DesktopApp> handlersFor(const QString &fileName) override
    {
        const QByteArray name = QFile::encodeName(fileName);
        // No file content is passed, so the type rests on the name alone and the file need not
        // exist.
        gchar *type = g_content_type_guess(name.constData(), nullptr, 0, nullptr);
        QList<DesktopApp> apps;
        QString defaultId;
        if (GAppInfo *preferred = g_app_info_get_default_for_type(type, FALSE)) {
            defaultId = fromUtf8(g_app_info_get_id(preferred));
            g_object_unref(preferred);
        }
        const std::unique_ptr<GList, AppListDeleter> all(g_app_info_get_all_for_type(type));
        g_free(type);
        for (GList *node = all.get(); node; node = node->next) {
            auto *info = G_APP_INFO(node->data);
            if (!g_app_info_should_show(info))
                continue;
            DesktopApp app {fromUtf8(g_app_info_get_id(info)), fromUtf8(g_app_info_get_display_name(info))};
            if (app.id.isEmpty() || app.name.isEmpty())
                continue;
            // The default program moves to the front and the others keep GIO's order: A, B, C with
            // default C gives C, A, B.
            if (app.id == defaultId)
                apps.prepend(app);
            else
                apps.append(app);
        }
        return apps;
    }

    bool launch(const QString &id, const QString &path) override
    {
        const std::unique_ptr<GList, AppListDeleter> all(g_app_info_get_all());
        GAppInfo *info = nullptr;
        for (GList *node = all.get(); node && !info; node = node->next) {
            // The pointer is borrowed from the list, which must therefore live until the launch is
            // over.
            if (fromUtf8(g_app_info_get_id(G_APP_INFO(node->data))) == id)
                info = G_APP_INFO(node->data);
        }
        if (!info) {
            qCWarning(lcPlatform) << "no desktop program" << id;
            return false;
        }
        GFile *file = g_file_new_for_path(QFile::encodeName(path).constData());
        // A single node on the stack serves as the whole list, so only the GFile needs releasing
        // afterwards.
        GList files {file, nullptr, nullptr};
        GError *error = nullptr;
        const bool started = g_app_info_launch(info, &files, nullptr, &error);
        if (!started) {
            qCWarning(lcPlatform) << "cannot start" << id << (error ? error->message : "");
            g_clear_error(&error);
        }
        g_object_unref(file);
        return started;
    }
};

} // namespace

template<>
DesktopApps *Installable<DesktopApps>::fallback()
{
    static GioDesktopApps gio;
    return &gio;
}
