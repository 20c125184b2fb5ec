#pragma once

#include <QString>

class CredentialStore;

// One test's process objects. Built on `root` when one is given: the documents folder is
// root/Documents and the private temporary folder root/tmp; `keychain`, when given, stands in for the
// Secret Service. Construction ends whatever an earlier test left. Destruction joins every worker and
// ends the objects in reverse order, as at quit but without writing archives, and only then drops the
// folders and the keychain they were built on.
class ScopedServices
{
public:
    explicit ScopedServices(const QString &root = {}, CredentialStore *keychain = nullptr);
    ~ScopedServices();
    ScopedServices(const ScopedServices &) = delete;
    ScopedServices &operator=(const ScopedServices &) = delete;

    QString documents() const { return m_documents; }
    QString temporary() const { return m_temporary; }

    // Ends every process object as at quit, without writing: the next use loads it from disk again.
    void restart();

private:
    QString m_documents;
    QString m_temporary;
    bool m_keychain = false;
};
