/*
 * Reads the hotel's authorisation card through the encoder library, turns its five-word buffer
 * into a hotel code and a sector, and stores them: the code in the secrets store and the running
 * lock settings, the sector in the ini file.
 */
#include "cards/AuthorisationCard.h"

#include "cards/EncoderLibrary.h"
#include "core/IniFile.h"
#include "core/LockSystemInfo.h"
#include "core/ProgramFolder.h"
#include "core/Secrets.h"

TAuthorisationCard AuthorisationCardFromWords(const std::array<quint16, 5> &words)
{
    TAuthorisationCard card;
    // Words go from index 3 down to 0, e.g. {0x12, 0x34, 0x56, 0x78, 7} gives "78563412" with
    // sector 7; a word above 0xFF adds more than two digits.
    for (int i = 3; i >= 0; --i)
        card.hotelCode += QStringLiteral("%1").arg(words[size_t(i)], 2, 16, QLatin1Char('0')).toUpper();
    card.sector = words[4];
    return card;
}

int ReadAuthorisationCard(TAuthorisationCard &card)
{
    std::array<quint16, 5> words{};
    const int result = Encoder().ReadSystemPas(words);
    // On any result but 1 the caller's card is left untouched.
    if (result == 1)
        card = AuthorisationCardFromWords(words);
    return result;
}

bool StoreAuthorisationCard(const TAuthorisationCard &card, QString *error)
{
    // Nothing else changes when the secret cannot be written; if only the ini save fails, the
    // secret and Pass already hold the new code.
    if (!Secrets::write(Secrets::Key::HotelCode, card.hotelCode, error))
        return false;
    LockSystemInfo.Pass = card.hotelCode;
    IniFile ini(ProgramFolder::iniPath());
    ini.writeInteger(QStringLiteral("Config"), QStringLiteral("Sector"), card.sector);
    return ini.save(error);
}
