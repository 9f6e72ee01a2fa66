#pragma once

#include <QString>

#include <array>

// The hotel's authorisation card: it carries the hotel code and the card
// sector of the installation. Reading it sets up this workstation; the code
// goes to the secrets file, never to Tessaryn.ini.
struct TAuthorisationCard {
    QString hotelCode;   // 8 hexadecimal digits
    int sector = 0;
};

// The code from the library's buffer: four 16-bit words, highest-addressed
// first, each as at least two hexadecimal digits; the fifth word is the sector.
TAuthorisationCard AuthorisationCardFromWords(const std::array<quint16, 5> &words);

// Reads the card on the encoder; the library's result (1 success).
int ReadAuthorisationCard(TAuthorisationCard &card);

// The hotel code into the secrets file (and the running settings), the sector
// into [Config] Sector of Tessaryn.ini. False with the reason when a file
// could not be written.
bool StoreAuthorisationCard(const TAuthorisationCard &card, QString *error = nullptr);
