/*
 * Moves the process-wide services onto a test's own folders and credential store and back,
 * resetting them before each switch.
 */
#include "support/ScopedServices.h"

#include "platform/AppPaths.h"
#include "platform/AppServices.h"
#include "platform/CredentialStore.h"

#include <QDir>

ScopedServices::ScopedServices(const QString &root, CredentialStore *keychain)
{
    AppServices::resetForTesting();
    if (!root.isEmpty()) {
        // cleanPath() drops a trailing slash: "/tmp/a/" gives "/tmp/a/Documents".
        m_documents = QDir::cleanPath(root) + QStringLiteral("/Documents");
        m_temporary = QDir::cleanPath(root) + QStringLiteral("/tmp");
        AppPaths::setDocumentsOverride(m_documents);
        AppPaths::setTemporaryOverride(m_temporary);
    }
    if (keychain) {
        CredentialStore::setCurrent(keychain);
        m_keychain = true;
    }
}

ScopedServices::~ScopedServices()
{
    AppServices::resetForTesting();
    // Undoes only what the constructor set, so an override made elsewhere is left alone.
    if (m_keychain)
        CredentialStore::setCurrent(nullptr);
    if (!m_documents.isEmpty()) {
        AppPaths::setTemporaryOverride({});
        AppPaths::setDocumentsOverride({});
    }
}

void ScopedServices::restart()
{
    AppServices::resetForTesting();
}
