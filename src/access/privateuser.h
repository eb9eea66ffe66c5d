#pragma once

#include <QString>

// What decides who may pick a professional's private user.
struct PrivateUserInput {
    enum class RecordState { Browse, Edit, Insert };
    bool change = true; // called because the record changed (else after a save check)
    RecordState state = RecordState::Browse;
    QString privateUserName; // the name of the record's private user; empty when none
    QString currentUserName; // the logged user's name
    bool currentPrivileged = false;
    bool boxEnabled = false; // the box's state before the call
};

struct PrivateUserOutput {
    bool boxEnabled = false;
    // The medical record window's "UTILIZAR O PRONTUÁRIO PARTICULAR" check box.
    bool checkEnabled = false;
    bool clearCheck = false;
};

// The state of the private-user box and of the record's check box, from the record's state
// and the logged user (only while user control is active).
PrivateUserOutput PrivateUserState(const PrivateUserInput& in);
