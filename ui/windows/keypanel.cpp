// Below the People grid: the current contact's pinned key (its short fingerprint, verified or not), a new
// key it offered, the own fingerprint to compare, and buttons to forget the pin or accept the new key.
#include "ui/windows/keypanel.h"

#include "core/contacts/pins.h"
#include "core/net/address.h"
#include "core/net/companion.h"
#include "core/net/safename.h"
#include "core/presence/verifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// Starts with no contact: m_addressKey is empty, so the first refresh() shows "Key: none" and both
// buttons start disabled until showContact() names an address.
KeyPanel::KeyPanel(Verifier *verifier, const QString &ownFingerprint, QWidget *parent)
    : QWidget(parent), m_verifier(verifier), m_status(new QLabel(this)),
      m_forget(new QPushButton(tr("&Forget Key"), this)),
      m_accept(new QPushButton(tr("Accept &New Key"), this))
{
    setObjectName(QStringLiteral("keyPanel"));
    m_status->setObjectName(QStringLiteral("lblKey"));
    // Wrapped and selectable, so a long fingerprint stays readable and can be copied to compare
    // with the contact.
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_forget->setObjectName(QStringLiteral("cmdForgetKey"));
    m_forget->setAccessibleDescription(tr("Forgets the key pinned to this contact's address; the next signed "
                                          "hello from there pins a key again."));
    m_accept->setObjectName(QStringLiteral("cmdAcceptKey"));
    m_accept->setAccessibleDescription(tr("Pins the new key this contact offered in place of the old one."));
    // Neither button takes Enter as a default button when it has the focus, so a stray Enter
    // cannot forget or replace a pin.
    for (QPushButton *b : {m_forget, m_accept})
        b->setAutoDefault(false);

    // An empty fingerprint means this copy has no key of its own. Its label then says the hellos
    // and goodbyes are unsigned, in place of a fingerprint.
    auto *own = new QLabel(ownFingerprint.isEmpty()
                               ? tr("This copy has no key: its hellos and goodbyes are not signed.")
                               : tr("Your own fingerprint: %1").arg(ownFingerprint),
                           this);
    own->setObjectName(QStringLiteral("lblOwnKey"));
    own->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wrapped, so that the window keeps inside a small screen in every language.
    own->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(m_status);
    layout->addWidget(own);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_forget);
    row->addWidget(m_accept);
    layout->addLayout(row);

    connect(m_forget, &QPushButton::clicked, this, &KeyPanel::forgetKey);
    connect(m_accept, &QPushButton::clicked, this, &KeyPanel::acceptKey);
    // Both a changed pin and a refused new key redraw the panel for the current contact, whichever
    // contact the change was about.
    connect(m_verifier, &Verifier::pinsChanged, this, &KeyPanel::refresh);
    connect(m_verifier, &Verifier::keyRefused, this, &KeyPanel::refresh);
    refresh();
}

void KeyPanel::showContact(const QString &person, const QString &address)
{
    m_person = person;
    // An address that does not parse, or an empty one, gives a null host and so an empty key.
    // refresh() treats that as "no address": no lookups, no buttons.
    const QHostAddress host = ContactAddress::addressOf(address);
    m_addressKey = host.isNull() ? QString() : Pins::addressKey(host);
    refresh();
}

QString KeyPanel::statusText() const
{
    return m_status->text();
}

void KeyPanel::refresh()
{
    // Lookups only happen with a key. Without one, pin stays null and offered stays empty, which
    // the button rules below rely on.
    const Pins::Pin *pin = m_addressKey.isEmpty() ? nullptr : m_verifier->pins()->find(m_addressKey);
    const QString offered = m_addressKey.isEmpty() ? QString() : m_verifier->offeredFingerprint(m_addressKey);
    QString text;
    if (m_addressKey.isEmpty()) {
        text = tr("Key: none, without an IP address.");
    } else if (!pin) {
        text = tr("Key: not verified. The first signed hello from %1 pins its key.").arg(m_addressKey);
    } else {
        // The stored key is copied into a fixed-size, zero-filled array: at most key.size() bytes
        // are taken. A longer stored key is cut, and a shorter one leaves the rest of the array at
        // zero.
        Companion::PublicKey key{};
        std::copy_n(pin->publicKey.constData(),
                    std::min<qsizetype>(pin->publicKey.size(), qsizetype(key.size())), key.begin());
        text = tr("Key: %1, verified: only hellos and goodbyes signed with it count.")
                   .arg(Companion::fingerprint(key));
        // A refused offer is shown only beside an existing pin. Without a pin the text stays "not
        // verified".
        if (!offered.isEmpty())
            text +=
                QLatin1Char('\n') + tr("A new key, %1, was refused. Compare it with the contact before you "
                                       "accept it.")
                                        .arg(offered);
    }
    m_status->setText(text);
    // Forget needs a pin, and Accept needs a pin and an offer. No address or no pin disables both,
    // and a pin without an offer enables only Forget.
    m_forget->setEnabled(pin != nullptr);
    m_accept->setEnabled(pin != nullptr && !offered.isEmpty());
}

void KeyPanel::forgetKey()
{
    // No address does nothing. Success needs no message. A failure shows the pin store's last
    // error, titled with the top-level window's title.
    if (m_addressKey.isEmpty() || m_verifier->forget(m_addressKey))
        return;
    QMessageBox::warning(this, window()->windowTitle(), m_verifier->pins()->lastError());
}

void KeyPanel::acceptKey()
{
    // Same handling as forgetKey(): silent without an address or on success, a warning with the
    // pin store's last error otherwise.
    if (m_addressKey.isEmpty() || m_verifier->acceptOffered(m_addressKey))
        return;
    QMessageBox::warning(this, window()->windowTitle(), m_verifier->pins()->lastError());
}
