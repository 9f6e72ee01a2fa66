#pragma once

#include <QString>

// The cost of the Argon2id hash a new operator password is stored as. The
// stored hash carries its own cost, so verifying a password never depends
// on this setting; changing it affects only hashes made afterwards.
struct TPasswordHashCost {
    int OpsLimit = 2;        // passes over the memory
    int MemoryKiB = 65536;   // memory the hash works in

    // What the program ships with (libsodium's interactive cost, about 150 ms).
    static TPasswordHashCost shipped();
    // The cheapest cost libsodium accepts (for throwaway databases of tests).
    static TPasswordHashCost lowest();
    // [Client Config] PasswordHashOpsLimit (1..16) and PasswordHashMemoryKiB
    // (8..1048576) of Tessaryn.ini; a missing key keeps the shipped value.
    static TPasswordHashCost fromIni();
};

namespace PasswordHash {

// The cost used by every hash made from now on in this process.
void setHashCost(const TPasswordHashCost &cost);
TPasswordHashCost hashCost();

// An Argon2id hash string (libsodium crypto_pwhash_str) at the current
// cost; empty on failure.
QString hash(const QString &password);

}
