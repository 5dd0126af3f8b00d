// Keeps the stored lock values and the lock state of the machine the tests run on.
#pragma once

#include <string>

#include "core/textline.h"
#include "core/valuestore.h"
#include "dialogs/lock.h"
#include "dialogs/services.h"

// Takes the three values away on construction, so that a test starts with none of them, and puts
// them back on destruction. A value that did not exist before is deleted again rather than written
// back empty.
struct LockStore {
    const char *names[3] = {"LockOptions", "Channels", "LockPassword"};
    std::string saved[3];
    bool had[3] = {};
    LockStore()
    {
        for (int i = 0; i < 3; ++i) {
            char v[BUF_LINE];
            had[i] = store_get_value(names[i], v) != 0;
            saved[i] = v;
            store_delete_value(names[i]);
        }
    }
    ~LockStore()
    {
        for (int i = 0; i < 3; ++i) {
            if (had[i])
                store_set_value(names[i], saved[i].c_str());
            else
                store_delete_value(names[i]);
        }
        // These globals outlive the object, so they are cleared as well; otherwise the next test
        // would start with this one's channels, flags and password.
        list_free(&lock_channels);
        lock_flags = 0;
        lock_old_hash = 0;
        lock_password_record[0] = 0;
    }
    void prime(const char *options, const char *channels, const char *record = nullptr)
    {
        store_set_value("LockOptions", options);
        store_set_value("Channels", channels);
        // A null record removes the value, so that one from an earlier call does not linger.
        if (record)
            store_set_value("LockPassword", record);
        else
            store_delete_value("LockPassword");
    }
    static std::string get(const char *name)
    {
        char v[BUF_LINE] = "";
        store_get_value(name, v);
        return v;
    }
};
