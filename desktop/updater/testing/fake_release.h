// Test helpers for the updater: an Ed25519 release key, a certificate authority with a
// certificate for 127.0.0.1, and HTTP and HTTPS servers on loopback. Header-only; users link
// OpenSSL and cpp-httplib, and need the openssl program.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "base/base64.h"

namespace vantle::desktop::updater::testing {

// An Ed25519 key pair made for one test.
class ReleaseKey {
 public:
  ReleaseKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
    if (!key_) throw std::runtime_error("ed25519 keygen");
  }

  // Base64 of the public key's 32 bytes, as a build names it.
  std::string PublicBase64() const {
    unsigned char raw[32];
    size_t n = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &n) != 1) {
      throw std::runtime_error("raw public key");
    }
    return base::EncodeBase64(std::string_view(reinterpret_cast<char*>(raw), n));
  }

  // Base64 of the signature of data.
  std::string Sign(std::string_view data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char sig[64];
    size_t n = sizeof sig;
    if (EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(md.get(), sig, &n, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1) {
      throw std::runtime_error("ed25519 sign");
    }
    return base::EncodeBase64(std::string_view(reinterpret_cast<char*>(sig), n));
  }

  // Writes the private key as PEM (what the release script signs with).
  void WritePrivatePem(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) throw std::runtime_error("open " + path);
    int ok = PEM_write_PrivateKey(f, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    if (ok != 1) throw std::runtime_error("write key " + path);
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// A certificate authority and a server certificate for 127.0.0.1 signed by it, as files in dir.
struct TestTls {
  std::string ca_file, cert_file, key_file;

  static TestTls Make(const std::string& dir) {
    const std::string q = "'" + dir + "'";
    const std::string cmd =
        "cd " + q + " && printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' "
        "> ext.cnf && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-keyout ca.key -out ca.pem -days 2 -subj /CN=updater-test-ca && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-keyout server.key -out server.csr -subj /CN=127.0.0.1 && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out server.pem -days 2 -extfile ext.cnf";
    if (std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("openssl could not make the test certificates");
    }
    return TestTls{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  }
};

// An HTTP server on 127.0.0.1 (HTTPS when given a certificate) that counts its requests.
class FakeServer {
 public:
  FakeServer() : server_(std::make_unique<httplib::Server>()), tls_(false) { start(); }
  explicit FakeServer(const TestTls& tls)
      : server_(std::make_unique<httplib::SSLServer>(tls.cert_file.c_str(), tls.key_file.c_str())),
        tls_(true) {
    start();
  }
  ~FakeServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  httplib::Server& http() { return *server_; }
  int port() const { return port_; }
  std::string Url(std::string_view path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(path);
  }
  int Requests() const { return requests_.load(); }

 private:
  void start() {
    if (!server_->is_valid()) throw std::runtime_error("test server set-up failed");
    server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++requests_;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server bind failed");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::unique_ptr<httplib::Server> server_;
  bool tls_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace vantle::desktop::updater::testing
