#pragma once
// What the fake maker service adds for announcements, the update feed and
// crash reports: the release it offers, how its artefact is signed and served,
// and the test key pair that signs it (seeded, so every run has the same key).

#include <chrono>
#include <string>

namespace vextral::testing {

struct FakeRelease {
    enum class Signing {
        Prehashed,    // "ED": over the BLAKE2b-512 of the artefact
        Legacy,       // "Ed": over the artefact itself
        OtherKeyId,   // a valid signature under another key id
        FlippedByte,  // signed, then one byte of the served artefact flipped
    };
    std::string version;
    std::string artefact;  // the bytes served
    std::string name = "vextral-update.tar.gz";
    std::string notes = "修复若干问题";
    std::string pub_date = "2026-12-01T00:00:00Z";
    Signing signing = Signing::Prehashed;
    bool in_platforms = true;   // else the top-level url and signature
    bool plain_http_elsewhere = false;  // an http URL to a host that is not loopback
    // The offered URL answers with a redirect: to the artefact here, or to it
    // over plain http on a host that is not loopback.
    enum class Redirect { None, Here, PlainHttpElsewhere };
    Redirect redirect = Redirect::None;
    bool wrong_length = false;  // a Content-Length larger than what is sent
    std::chrono::milliseconds chunk_pause{0};  // slow serving: a pause per 64 KiB
};

// The test key pair's public key as the program takes it: base64 of the
// two-line public-key file (152 characters).
std::string fake_updater_public_key();

// A minisign signature file of `data` under the test key, base64 as the feed
// carries it.
std::string fake_updater_signature(const std::string& data, FakeRelease::Signing signing,
                                   const std::string& trusted_comment = "timestamp:1764547200\tfile:vextral-update.tar.gz");

}  // namespace vextral::testing
