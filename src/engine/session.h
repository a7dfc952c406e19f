#pragma once
// A database session: a name, a control directory, a private directory for
// temporary files, and the table passwords. Queries find their session by name.
#include "types.h"

#include <QStringList>
#include <functional>

namespace cribanel {

class Session {
public:
    explicit Session(const QString& name);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The open session of that name (case-insensitive), or nullptr.
    static Session* find(const QString& name);

    QString name() const { return m_name; }
    void setNetFileDir(const QString& dir) { m_netFileDir = dir; }
    QString netFileDir() const { return m_netFileDir; }
    void setPrivateDir(const QString& dir) { m_privateDir = dir; }
    QString privateDir() const { return m_privateDir; }

    // Throws Error when the private directory is not usable.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    void addPassword(const QString& password);
    QStringList passwords() const { return m_passwords; }

    // Called when an encrypted table matches none of the passwords: returns a
    // password to try (added to the session when it matches), or "" to give up.
    // A wrong one is asked for again, `attempt` counting from 1, up to
    // kPasswordAttempts times; then the table is not opened (PasswordError).
    static constexpr int kPasswordAttempts = 3;
    using PasswordProvider = std::function<QString(const QString& tablePath, int attempt)>;
    void setPasswordProvider(PasswordProvider provider) { m_provider = std::move(provider); }
    const PasswordProvider& passwordProvider() const { return m_provider; }

    struct Private;
    Private* d() const { return m_d; }  // engine-internal state (table cache)

private:
    QString m_name, m_netFileDir, m_privateDir;
    QStringList m_passwords;
    PasswordProvider m_provider;
    bool m_open = false;
    Private* m_d = nullptr;
};

}  // namespace cribanel
