// The set-up screens' tests: the main screen over a data directory with the
// simulator on COM1 and a key script, from which a screen is opened.
#pragma once

#include <functional>

#include "fixture.h"
#include "sim.h"

template <class Peer = sim_peer>
class ScreenTest : public K5Test {
protected:
    Peer peer;

    // Makes the data directory, runs `files` in it (tables, files, the
    // service password), then starts the script (its clicks expanded; its
    // dumps land in the data directory) and draws the main screen with the
    // simulator attached and the work table open.
    void open_screen(const std::string& script, const std::function<void()>& files = {}) {
        start(true);
        data_dir();
        if (files) files();
        restart(with_clicks(script));
        init_data_dir();
        init_graph();
        button_3D = 1;
        emulation = EMU_INSTRUMENT;
        serial_attach_fake(0, &peer);
        init_rs();
        open_work_table();
        show_main_screen();
        peer.model.clear_log();
    }
};

// The service password the tests store, and the keys that give it.
constexpr char TEST_PASSWORD[] = "korvan";
inline std::string password_keys() { return std::string("text ") + TEST_PASSWORD + "\nkey Enter\n"; }
inline void store_password() { ASSERT_EQ(service_password_set(TEST_PASSWORD), 1); }
