// Test helper: an HTTPS server on 127.0.0.1 with a certificate for the maker's host names, signed by
// a throw-away CA, and the test seams set so that the host's client connects to it under those names.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvina::net::testing {

struct CannedAnswer {
  int status = 200;
  std::string body;
  std::string location;  // for redirects
};

// The server accepts requests as soon as the constructor returns and stops in the destructor. The
// environment variables it sets belong to the whole process, so two instances must not overlap:
// the later one replaces the values, and the first to go removes them.
class TestTlsServer {
 public:
  TestTlsServer() {
    // The process id and the object's address keep test processes that run side by side out of
    // each other's directories.
    dir_ = std::filesystem::temp_directory_path() / ("corvina-tls-" + std::to_string(getpid()) + "-" +
                                                     std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir_);
    make_certificates();
    server_ = std::make_unique<httplib::SSLServer>((dir_ / "server.pem").c_str(), (dir_ / "server.key").c_str());
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      // Handlers run on the server's threads while the test calls answer() and requests(), so the
      // maps are shared under this lock.
      std::lock_guard lock(mutex_);
      // Recorded before the lookup, so paths that get a 404 are listed too. The path comes without
      // its query.
      requests_.push_back(request.path);
      auto it = answers_.find(request.path);
      if (it == answers_.end()) {
        response.status = 404;
        response.set_content("Not found", "text/plain");
        return;
      }
      response.status = it->second.status;
      if (!it->second.location.empty()) response.set_header("Location", it->second.location);
      response.set_content(it->second.body, "application/octet-stream");
    });
    // Binding comes before the thread starts, because the port number is needed below and
    // listen_after_bind blocks until the server stops.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the loop runs would be lost and leave the thread waiting for ever.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string resolve;
    for (const char* host : kHosts) {
      if (!resolve.empty()) resolve += ",";
      resolve += std::string(host) + ":443:127.0.0.1:" + std::to_string(port_);
    }
    setenv("CORVINA_TEST_RESOLVE", resolve.c_str(), 1);
    setenv("CORVINA_TEST_CA", (dir_ / "ca.pem").c_str(), 1);
  }

  ~TestTlsServer() {
    // The listening loop must end first, or the join would wait for ever.
    server_->stop();
    thread_.join();
    unsetenv("CORVINA_TEST_RESOLVE");
    unsetenv("CORVINA_TEST_CA");
    std::filesystem::remove_all(dir_);
  }

  // May be called while the server runs; a second answer for the same path replaces the first.
  void answer(const std::string& path, CannedAnswer canned) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(canned);
  }

  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Used for both the certificate's names and the redirected connections, so the two stay in step.
  // A host added here gets both.
  static constexpr const char* kHosts[] = {"tamrik.no", "www.tamrik.no", "api.tamrik.no", "evil.example"};

  // Builds and signs one certificate, which the caller must free. Without an issuer it names
  // itself as issuer, which makes the CA self-signed.
  static X509* certificate(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* common_name, bool ca) {
    static long serial = 1;
    X509* cert = X509_new();
    // The version field counts from zero: 2 means X.509 version 3, the one that has extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Starting an hour in the past tolerates small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The extension code takes the subject's key from here for "hash" and the issuer's key
    // identifier for "keyid". The CA therefore needs its own identifier before a leaf is made.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    std::string names;
    for (const char* host : kHosts) names += std::string(names.empty() ? "" : ",") + "DNS:" + host;
    std::vector<std::pair<int, std::string>> extensions = {{NID_subject_key_identifier, "hash"}};
    if (ca) {
      extensions.push_back({NID_basic_constraints, "critical,CA:TRUE"});
      extensions.push_back({NID_key_usage, "critical,keyCertSign,cRLSign"});
    } else {
      extensions.push_back({NID_basic_constraints, "CA:FALSE"});
      extensions.push_back({NID_authority_key_identifier, "keyid"});
      extensions.push_back({NID_subject_alt_name, names});
    }
    for (const auto& [nid, value] : extensions) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
      X509_add_ext(cert, ext, -1);
      // X509_add_ext stores a copy, so this one is still ours to free.
      X509_EXTENSION_free(ext);
    }
    // The signature covers everything set above, so it has to come last.
    X509_sign(cert, signer, EVP_sha256());
    return cert;
  }

  // Either pointer may be null and is then left out; the key is written without a passphrase.
  void write_pem(const char* file, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen((dir_ / file).c_str(), "w");
    if (cert) PEM_write_X509(f, cert);
    if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
  }

  void make_certificates() {
    EVP_PKEY* ca_key = EVP_EC_gen("P-256");
    EVP_PKEY* server_key = EVP_EC_gen("P-256");
    X509* ca = certificate(ca_key, ca_key, nullptr, "Corvina test CA", true);
    X509* leaf = certificate(server_key, ca_key, ca, "tamrik.no", false);
    write_pem("ca.pem", ca, nullptr);
    write_pem("server.pem", leaf, nullptr);
    write_pem("server.key", nullptr, server_key);
    X509_free(leaf);
    X509_free(ca);
    EVP_PKEY_free(server_key);
    EVP_PKEY_free(ca_key);
  }

  std::filesystem::path dir_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, CannedAnswer> answers_;
  std::vector<std::string> requests_;
};

}  // namespace corvina::net::testing
