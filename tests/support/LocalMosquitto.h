#pragma once
// A mosquitto broker for one test, on 127.0.0.1 and a free port, anonymous,
// without persistence. Publish runs mosquitto_pub with one message per line.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tvtest {

class CLocalMosquitto {
public:
    CLocalMosquitto();
    ~CLocalMosquitto();
    CLocalMosquitto(const CLocalMosquitto&) = delete;
    CLocalMosquitto& operator=(const CLocalMosquitto&) = delete;

    // Starts the broker (on a new free port the first time, on the same port
    // afterwards) and waits until it takes connections; false on failure.
    bool Start();
    // Ends the broker and waits for it.
    void Stop();
    int GetPort() const { return m_nPort; }

    // Publishes each text as one message (QoS 1, in order); true when
    // mosquitto_pub ended with success. A text must not hold a line feed.
    bool Publish(const std::string& strTopic, const std::vector<std::string>& astrMessages);

    // Connects a bare MQTT client (3.1.1, clean session) of the given id: the
    // broker drops a connected client of that id for it. Returns the client's
    // socket (the caller closes it), or -1. With bWaitForAck it returns once
    // the broker has acknowledged the new client, that is, once it has
    // dropped the old one; without, as soon as the request is sent.
    int TakeOver(const std::string& strClientId, bool bWaitForAck);

    // Whether the broker and mosquitto_pub are installed.
    static bool Available();

private:
    std::filesystem::path m_dir;
    int m_nPort = 0;
    pid_t m_pid = -1;
};

} // namespace tvtest
