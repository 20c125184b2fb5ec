// libsecret pulls in GLib, whose struct fields are named "signals": include it before any Qt header.
#include <libsecret/secret.h>

#include "platform/CredentialStore.h"

#include <initializer_list>
#include <mutex>

namespace {

SecretSchema makeSchema(const char *name, std::initializer_list<const char *> attributes)
{
    // Zeroed, so the slot after the last attribute has a null name, which is where libsecret stops
    // reading. The list must therefore stay shorter than the schema's fixed array.
    SecretSchema schema {};
    // The schema keeps this pointer, and those of the attribute names, without copying the text,
    // so the strings must live as long as it does; the literals passed below do.
    schema.name = name;
    // Without flags the schema name takes part in matching, so renaming a schema would hide the
    // items already stored under it.
    schema.flags = SECRET_SCHEMA_NONE;
    int i = 0;
    for (const char *attributeName : attributes)
        schema.attributes[i++] = {attributeName, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

const SecretSchema networkSchema = makeSchema("org.zembrik.Wireless.NetworkPassword", {"network"});
const SecretSchema internetSchema =
    makeSchema("org.zembrik.Wireless.InternetPassword", {"server", "account", "security-domain"});

QString attribute(GHashTable *attributes, const char *key)
{
    if (!attributes)
        return {};
    // A missing attribute looks up as null and gives a null QString. The text is copied, so it
    // outlives the table.
    return QString::fromUtf8(static_cast<const char *>(g_hash_table_lookup(attributes, key)));
}

// The item's secret as UTF-8 text, or none when it cannot be read.
std::optional<QString> secretOf(SecretRetrievable *item)
{
    GError *error = nullptr;
    SecretValue *value = secret_retrievable_retrieve_secret_sync(item, nullptr, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    if (!value)
        return std::nullopt;
    gsize length = 0;
    // The bytes belong to `value`, so they are copied into the QString before the unref.
    const gchar *data = secret_value_get(value, &length);
    QString text = QString::fromUtf8(data, qsizetype(length));
    secret_value_unref(value);
    return text;
}

// Every call goes to the Secret Service; with none reachable the answers are empty, never a file.
class SecretServiceStore : public CredentialStore
{
public:
    QMap<QString, QString> networkPasswords() override
    {
        std::lock_guard lock(m_mutex);
        QMap<QString, QString> result;
        GError *error = nullptr;
        // No attribute pairs are given, so every item of the schema matches, and SECRET_SEARCH_ALL
        // asks for all of them instead of one. The call blocks, possibly on an unlock prompt.
        GList *items = secret_password_search_sync(&networkSchema,
            SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
            &error, nullptr);
        if (error) {
            g_error_free(error);
            return result;
        }
        for (GList *node = items; node; node = node->next) {
            auto *item = static_cast<SecretRetrievable *>(node->data);
            GHashTable *attributes = secret_retrievable_get_attributes(item);
            const QString network = attribute(attributes, "network");
            if (attributes)
                g_hash_table_unref(attributes);
            // An item whose secret cannot be read is left out. If two items name the same network,
            // the later one in the list wins.
            if (auto password = secretOf(item))
                result.insert(network, *password);
        }
        g_list_free_full(items, g_object_unref);
        return result;
    }

    bool storeNetworkPassword(const QString &network, const QString &password) override
    {
        std::lock_guard lock(m_mutex);
        const QByteArray name = network.toUtf8();
        const QByteArray secret = password.toUtf8();
        const QByteArray label =
            QStringLiteral("Zembrik Wireless network password for %1").arg(network).toUtf8();
        GError *error = nullptr;
        // An item with the same network attribute in the default collection is updated, not
        // doubled. The null after the pair ends the argument list.
        const gboolean stored = secret_password_store_sync(&networkSchema, SECRET_COLLECTION_DEFAULT,
            label.constData(), secret.constData(), nullptr, &error, "network", name.constData(), nullptr);
        if (error) {
            g_error_free(error);
            return false;
        }
        return stored;
    }

    std::optional<InternetPassword> findInternetPassword(const QString &server) override
    {
        std::lock_guard lock(m_mutex);
        const QByteArray name = server.toUtf8();
        GError *error = nullptr;
        // Without SECRET_SEARCH_ALL at most one match comes back, so reading the head of the list
        // is enough.
        GList *items = secret_password_search_sync(&internetSchema,
            SecretSearchFlags(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error, "server",
            name.constData(), nullptr);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        if (!items)
            return std::nullopt;
        auto *item = static_cast<SecretRetrievable *>(items->data);
        InternetPassword found;
        GHashTable *attributes = secret_retrievable_get_attributes(item);
        found.account = attribute(attributes, "account");
        found.securityDomain = attribute(attributes, "security-domain");
        if (attributes)
            g_hash_table_unref(attributes);
        // An unreadable secret leaves only the password empty; the account and domain are still
        // returned.
        found.password = secretOf(item);
        g_list_free_full(items, g_object_unref);
        return found;
    }

private:
    // Held through each whole request, so one that waits for an unlock prompt holds back the other
    // threads' calls.
    std::mutex m_mutex;
};

} // namespace

template<>
CredentialStore *Installable<CredentialStore>::fallback()
{
    // Built once on first use and shared by all callers, so its one mutex covers them all.
    static SecretServiceStore secretService;
    return &secretService;
}
