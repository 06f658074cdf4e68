// Users: the signed-in accounts and the local offline user, the current-user mark, body data
// and credentials. Passwords live in the secret store, keyed by the account (its server user id,
// else its e-mail), never by the row id: a database file made afresh numbers its rows from 1
// again, and a new account must not find the password of an old one under its row. The table's
// password column stays for the file format and is written empty.
#include <cctype>

#include "app/database/DBModule.h"
#include "app/database/DBPasswordStore.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/records/KVUser.h"
#include "platform/MainLoop.h"

namespace {

// Both prefixes double as deletion ranges: forgetSecretsOfGoneUsers removes everything that starts
// with one of them, so each key built in passwordKey has to begin with this one.
constexpr char kAccountSecretPrefix[] = "database.account.";
constexpr char kRowSecretPrefix[] = "database.user.";  // keyed by row id, as earlier builds did

// The cast to unsigned char is needed because std::tolower has undefined behaviour for negative
// values, which a plain char can hold for bytes above 127.
std::string lowercase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives whole milliseconds: the fraction of a second is cut before the multiplication, so 1.9 s
// becomes 1000. A missing date gives 0, the same value as 1 January 1970.
std::int64_t birthdayMs(const std::optional<platform::Date>& d) {
    return d ? static_cast<std::int64_t>(d->secondsSince1970) * 1000 : 0;
}

}  // namespace

// A source installed through setCurrentUserSource wins even if it returns null; the framework's
// delegate is asked only when no source is set. The source runs with userSourceMutex_ held, so it
// should not call back into setCurrentUserSource or passwordStore, which take the same mutex.
KVUserRef DBModule::currentUser() {
    {
        std::lock_guard lock(userSourceMutex_);
        if (currentUserSource_) return currentUserSource_();
    }
    auto fw = KVFramework::sharedKVFramework();
    auto delegate = fw ? fw->delegate() : nullptr;
    return delegate ? delegate->currentUser() : nullptr;
}

void DBModule::setCurrentUserSource(std::function<KVUserRef()> source) {
    std::lock_guard lock(userSourceMutex_);
    currentUserSource_ = std::move(source);
}

void DBModule::setPasswordStore(std::shared_ptr<DBPasswordStore> store) {
    {
        // The inner scope gives the mutex back before the move starts, because storePassword
        // fetches the store through passwordStore(), which locks the same mutex again.
        std::lock_guard lock(userSourceMutex_);
        passwordStore_ = std::move(store);
    }
    serial([&] { movePasswordsOutOfTable(); });
}

// The default store is created on first use, under the lock, so two threads asking at once get the
// same one. A store handed to setPasswordStore beforehand keeps the default from being created.
std::shared_ptr<DBPasswordStore> DBModule::passwordStore() {
    std::lock_guard lock(userSourceMutex_);
    if (!passwordStore_) passwordStore_ = DBPasswordStore::secretStoreBacked();
    return passwordStore_;
}

// The server id takes precedence over the e-mail: global id 42 gives
// "database.account.id.42.password" whatever the e-mail is. Only with id 0 does the e-mail count,
// lower-cased so that a change of letter case still finds the same secret.
std::string DBModule::passwordKey(std::int64_t globalId, const std::string& email) {
    if (globalId != 0) return kAccountSecretPrefix + std::string("id.") + std::to_string(globalId) + ".password";
    if (!email.empty()) return kAccountSecretPrefix + std::string("email.") + lowercase(email) + ".password";
    return {};  // the offline user: no account, no password
}

// Two kinds of "no key" must be kept apart: nullopt means the row is absent or could not be read,
// while an empty string means the row exists but has neither server id nor e-mail. A NULL
// global_id reads as 0 and a NULL e-mail as "", so such columns count as not set.
std::optional<std::string> DBModule::passwordKeyOfUser(std::int32_t userId) {
    DBStatement st = prepare("SELECT global_id, email FROM USER_DATA WHERE user_id = ?", "passwordKeyOfUser");
    if (!st.prepared()) return std::nullopt;
    st.bindInt(1, userId);
    if (st.step() != SQLITE_ROW) return std::nullopt;
    return passwordKey(st.columnInt64(0), st.columnText(1).value_or(""));
}

// An empty password is a request to delete the secret, not to store an empty one. On failure, why
// receives the store's own error, or a general sentence if the store gave none.
bool DBModule::storePassword(const std::string& key, const std::string& password, std::string* why) {
    // Without a key there is nowhere to keep a password, so this succeeds only if there is none to
    // keep. why is left untouched here.
    if (key.empty()) return password.empty();
    auto store = passwordStore();
    const bool kept = store && (password.empty() ? store->remove(key) : store->set(key, password));
    if (!kept && why) {
        *why = store ? store->lastError() : std::string();
        if (why->empty()) *why = "the password could not be kept in the secret store";
    }
    return kept;
}

void DBModule::movePasswordsOutOfTable() {
    // Files written by earlier versions keep passwords in the clear: move them to the secret
    // store, and blank each row only once its password is safe there.
    std::vector<std::pair<std::int32_t, std::string>> found;
    {
        // The rows are collected first and the statement ends with this scope, so the updates
        // below do not change the table while a SELECT is still walking through it.
        DBStatement st = prepare("SELECT user_id, passwd FROM USER_DATA WHERE passwd IS NOT NULL AND passwd != ''",
                                 "movePasswordsOutOfTable");
        if (!st.prepared()) return;
        while (st.step() == SQLITE_ROW) found.emplace_back(st.columnInt(0), st.columnText(1).value_or(""));
    }
    for (const auto& [id, pw] : found) {
        const auto key = passwordKeyOfUser(id);
        // A row without a key, or one whose password the store refuses, keeps its column as it is.
        // The query above then finds it again the next time this runs, so no password is lost to a
        // failed move.
        if (!key || key->empty() || !storePassword(*key, pw)) continue;
        DBStatement st = prepare("UPDATE USER_DATA SET passwd = '' WHERE user_id = ?", "movePasswordsOutOfTable");
        if (!st.prepared()) continue;
        st.bindInt(1, id);
        stepDone(st, "movePasswordsOutOfTable");
    }
}

void DBModule::forgetSecretsOfGoneUsers(bool freshFile) {
    auto store = passwordStore();
    if (!store) return;
    // Secrets under row ids may belong to rows of a file that no longer exists.
    store->removeWithPrefix(kRowSecretPrefix);
    // A file made afresh has no users: the secrets of the old file's accounts go with them.
    if (freshFile) store->removeWithPrefix(kAccountSecretPrefix);
}

std::int32_t DBModule::retrieveOrCreateLocalUserAccountForUserModel(const std::shared_ptr<KVLoginUserModel>& model,
                                                                    std::string* why) {
    // A null model gives -1 without a reason in why; the other failures below fill it when the
    // caller passed one.
    if (!model) return -1;
    return serial([&]() -> std::int32_t {
        std::int32_t answer = -1;
        std::string failure;
        int code = SQLITE_OK;
        // The account and its password are kept together or not at all: a row whose transaction
        // was rolled back is no account.
        const bool kept = runInTransaction(
            [&] {
                // A negative answer makes the lambda return false, which undoes the reset of the
                // current-user mark together with the insert or update.
                answer = accountForUserModel(*model, failure);
                return answer >= 0;
            },
            "runInTransaction", &code);
        if (kept) return answer;
        // An empty failure means that no step left a text of its own, for example when the
        // transaction itself failed, so the reason is taken from the result code.
        if (why) *why = failure.empty() ? failureReason(code) : failure;
        return -1;
    });
}

// Has to run inside the caller's transaction, since it clears the current-user mark before it
// knows whether the rest will succeed. It returns the row id of the found or newly inserted
// account, or -1.
std::int32_t DBModule::accountForUserModel(const KVLoginUserModel& model, std::string& why) {
    // Each write that fails says why; the caller rolls back.
    auto failed = [&](int code) {
        why = failureReason(code);
        return -1;
    };
    // The insert below writes std_user 'YES' directly, so the old mark must be gone first or two
    // rows would carry it.
    if (resetStdUser() < 0) return failed(sqlite3_extended_errcode(db_));
    std::int32_t existing = getUserIdByGlobalUserId(model.globalID());
    if (existing == -1) {
        DBStatement st = prepare(
            "INSERT INTO USER_DATA (isLocal, name, email, passwd, global_id, is_facebook_user, std_user, "
            "firstname, lastname, birthday_unixtime, weight, height, gender) VALUES (?, ?, ?, ?, ?, ?, 'YES', ?, "
            "?, ?, ?, ?, ?)",
            "retrieveOrCreateLocalUserAccountForUserModel:");
        if (!st.prepared()) return failed(st.prepareCode());
        st.bindInt(1, 0);
        st.bindText(2, "NewRunner");
        st.bindTextOrNull(3, model.email());
        st.bindText(4, "");
        st.bindInt64(5, model.globalID());
        st.bindInt(6, model.isFacebookUser() ? 1 : 0);
        st.bindTextOrNull(7, model.firstName());
        st.bindTextOrNull(8, model.lastName());
        // An unknown birthday is stored as NULL here, not as the 0 that birthdayMs would give.
        if (model.birthday())
            st.bindInt64(9, birthdayMs(model.birthday()));
        else
            st.bindNull(9);
        // Zero or negative weight and height count as not given and become NULL, which getUserData
        // later reads back as 0.
        if (model.weight() <= 0)
            st.bindNull(10);
        else
            st.bindDouble(10, model.weight());
        if (model.height() <= 0)
            st.bindNull(11);
        else
            st.bindDouble(11, model.height());
        // The model uses 0 for male while the column uses 1 for male. userModelFromCurrentUser
        // does the reverse conversion, so the two must change together.
        st.bindInt(12, model.gender() == 0 ? 1 : 0);
        // Steps directly instead of through stepDone because the result code itself is needed for
        // the reason.
        const int rc = sqlite3Step(st, "retrieveOrCreateLocalUserAccountForUserModel:");
        if (rc != SQLITE_DONE) return failed(rc);
        // Must be read before another insert on this connection, and relies on user_id being the
        // table's rowid.
        auto id = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
        // The secret is written after the row, so a failed insert never reaches the store. If the
        // store refuses, -1 rolls the new row back.
        if (!storePassword(passwordKey(model.globalID(), model.email()), model.password(), &why)) return -1;
        return id;
    }
    // Exactly one row must have taken the mark: 0 would mean that the account vanished, -1 that a
    // statement failed.
    if (setStdUser(existing) != 1) return failed(sqlite3_extended_errcode(db_));
    // For a Facebook sign-in the stored e-mail and password stay as they are; for the others they
    // are replaced by what the model carries.
    if (!model.isFacebookUser() &&
        !updateUserWithEmailAndPasswordIsFacebookUser(existing, model.email(), model.password(), false, &why))
        return -1;
    return existing;
}

// -1 stands both for "no such row" and for a query that could not be run.
std::int32_t DBModule::getUserIdByGlobalUserId(std::int64_t globalId) {
    return serial([&]() -> std::int32_t {
        DBStatement st = prepare("SELECT user_id FROM USER_DATA WHERE global_id = ?", "getUserIdByGlobalUserId:");
        if (!st.prepared()) return -1;
        st.bindInt64(1, globalId);
        return st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
    });
}

// The e-mail is compared as given; the lower-casing in passwordKey applies to secret keys only.
std::int32_t DBModule::getUserIdByEmail(const std::string& email) {
    return serial([&]() -> std::int32_t {
        DBStatement st = prepare("SELECT user_id FROM USER_DATA WHERE email = ?", "getUserIdByEmail:");
        if (!st.prepared()) return -1;
        st.bindText(1, email);
        return st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
    });
}

// Returns the number of rows touched, which is 0 for an empty table. Callers therefore test for a
// negative value, not for zero.
std::int32_t DBModule::resetStdUser() {
    return serial([&]() -> std::int32_t {
        DBStatement st = prepare("UPDATE USER_DATA SET std_user = 'NO'", "resetStdUser");
        if (!st.prepared()) return -1;
        if (!stepDone(st, "resetStdUser")) return -1;
        return sqlite3_changes(db_);
    });
}

// Returns 1 when the user exists, 0 when no row has this id, and -1 when a statement fails. In the
// 0 case the transaction still commits, so afterwards no user is marked.
std::int32_t DBModule::setStdUser(std::int32_t userId) {
    return serial([&]() -> std::int32_t {
        std::int32_t result = -1;
        runInTransaction([&] {
            if (resetStdUser() < 0) return false;
            DBStatement st = prepare("UPDATE USER_DATA SET std_user = 'YES' WHERE user_id == ?", "setStdUser:");
            if (!st.prepared()) return false;
            st.bindInt(1, userId);
            if (!stepDone(st, "setStdUser:")) return false;
            // Taken straight after the update, because a later write on the same connection would
            // replace the count.
            result = sqlite3_changes(db_);
            return true;
        });
        return result;
    });
}

std::int32_t DBModule::getStdUserId() {
    return serial([&]() -> std::int32_t {
        DBStatement st = prepare("SELECT user_id FROM user_data WHERE std_user = 'YES'", "getStdUserId");
        if (!st.prepared()) return -1;
        return st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
    });
}

// Three outcomes: null for a negative id or a database error, a blank KVUser for an id without a
// row, and a filled one otherwise. A non-null result alone does not prove that the user exists.
KVUserRef DBModule::getUserData(std::int32_t userId) {
    if (userId < 0) return nullptr;
    return serial([&]() -> KVUserRef {
        auto u = std::make_shared<KVUser>();
        DBStatement st = prepare(
            "SELECT user_id, isLocal, name, email, passwd, weight, height, gender, firstname, lastname, "
            "birthday_unixtime, is_facebook_user, global_id FROM user_data WHERE user_id = ?",
            "getUserData:");
        if (!st.prepared()) return nullptr;
        st.bindInt(1, userId);
        int rc = st.step();
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) {
                reportResult(rc, "getUserData:");
                return nullptr;
            }
            return u;
        }
        // The numbers are positions in the SELECT list, counted from 0, so a column added in the
        // middle shifts all later ones. NULL columns come back as 0 or an empty string.
        u->setUserId(st.columnInt(0));
        u->setIsLocal(st.columnInt(1) == 1);
        u->setName(st.columnText(2).value_or(""));
        u->setEmail(st.columnText(3).value_or(""));
        // The password comes from the secret store under the key built from global_id (12) and
        // e-mail (3). Column 4, passwd, is selected but not read.
        const std::string key = passwordKey(st.columnInt64(12), st.columnText(3).value_or(""));
        if (auto store = passwordStore(); store && !key.empty()) u->setPassword(store->get(key).value_or(""));
        u->setWeightInKg(static_cast<float>(st.columnDouble(5)));
        u->setHeightInCm(static_cast<float>(st.columnDouble(6)));
        u->setGenderIsMale(st.columnInt(7) == 1);
        u->setFirstname(st.columnText(8).value_or(""));
        u->setLastname(st.columnText(9).value_or(""));
        // Converts the stored milliseconds back to seconds. A NULL birthday turns into second 0,
        // so the user ends up with a date of 1 January 1970 rather than with none.
        u->setBirthday(platform::Date{static_cast<double>(st.columnInt64(10)) / 1000.0});
        u->setIsFacebookUser(st.columnInt(11) == 1);
        u->setGlobalId(static_cast<std::uint64_t>(st.columnInt64(12)));
        return u;
    });
}

std::int32_t DBModule::createLocalUser() { return createUserLocal(true); }

// Inserts a row with default body data and returns its id, or -1. E-mail and global_id are not
// set, so passwordKey finds no key for it until an account is attached.
std::int32_t DBModule::createUserLocal(bool isLocal) {
    return serial([&]() -> std::int32_t {
        DBStatement st = prepare(
            "INSERT INTO USER_DATA (isLocal, weight, height, gender, birthday_unixtime) VALUES (?, ?, ?, ?, ?)",
            "createUserLocal:");
        if (!st.prepared()) return -1;
        double now = platform::MainLoop::main().now();
        st.bindInt(1, isLocal ? 1 : 0);
        st.bindDouble(2, 75.0);
        st.bindDouble(3, 180.0);
        st.bindInt(4, 1);
        // Multiplied by 1000 because the column holds milliseconds, the unit that getUserData
        // divides by.
        st.bindInt64(5, static_cast<std::int64_t>((now - 946080000.0) * 1000.0));
        if (!stepDone(st, "createUserLocal:")) return -1;
        return static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
    });
}

// Finds the offline user or creates one on first call. This runs serial inside serial, as
// createLocalUser and getUserData enter it again, so serial has to allow nesting.
KVUserRef DBModule::getLocalUser() {
    return serial([&]() -> KVUserRef {
        std::int32_t id = -1;
        {
            DBStatement st = prepare("SELECT user_id FROM user_data WHERE isLocal = 1", "getLocalUser");
            if (!st.prepared()) return nullptr;
            if (st.step() == SQLITE_ROW) id = st.columnInt(0);
        }
        if (id == -1) id = createLocalUser();
        // If the creation failed, id is still -1 and getUserData answers with null.
        return getUserData(id);
    });
}

// Writes body data and names only. E-mail and password go through
// updateUserWithEmailAndPasswordIsFacebookUser, because changing the e-mail can also change the
// secret's key.
bool DBModule::updateUserData(const KVUserRef& user, std::string* why) {
    if (!user) return false;
    return serial([&] {
        DBStatement st = prepare(
            "UPDATE user_data SET weight=?, height=?, gender=?, firstname=?, lastname=?, birthday_unixtime=? WHERE "
            "user_id = ?",
            "updateUserData:");
        auto failed = [&](int code) {
            if (why) *why = failureReason(code);
            return false;
        };
        if (!st.prepared()) return failed(st.prepareCode());
        st.bindDouble(1, user->weightInKg());
        st.bindDouble(2, user->heightInCm());
        st.bindInt(3, user->genderIsMale() ? 1 : 0);
        st.bindTextOrNull(4, user->firstname());
        st.bindTextOrNull(5, user->lastname());
        st.bindInt64(6, birthdayMs(user->birthday()));
        st.bindInt(7, user->userId());
        const int rc = sqlite3Step(st, "updateUserData:");
        return rc == SQLITE_DONE || failed(rc);
    });
}

// Changes the e-mail in the row and the password in the secret store as one step: if the store
// refuses the password, the row falls back to its old e-mail. An empty password deletes the stored
// one.
bool DBModule::updateUserWithEmailAndPasswordIsFacebookUser(std::int32_t userId, const std::string& email,
                                                            const std::string& password, bool, std::string* why) {
    return serial([&] {
        std::string failure;
        int code = SQLITE_OK;
        const bool kept = runInTransaction(
            [&] {
                // The key is derived from the row, so the old one must be read before the update
                // overwrites the e-mail.
                const auto oldKey = passwordKeyOfUser(userId);
                if (!oldKey) {  // no such user: nothing is stored for it
                    failure = "no such account on this device";
                    return false;
                }
                DBStatement st = prepare("UPDATE user_data SET email=?, passwd = ? WHERE user_id = ?",
                                         "updateUser:withEmail:andPassword:isFacebookUser:");
                if (!st.prepared()) {
                    failure = failureReason(st.prepareCode());
                    return false;
                }
                st.bindTextOrNull(1, email);
                st.bindText(2, "");
                st.bindInt(3, userId);
                const int rc = sqlite3Step(st, "updateUser:withEmail:andPassword:isFacebookUser:");
                if (rc != SQLITE_DONE) {
                    failure = failureReason(rc);
                    return false;
                }
                if (sqlite3_changes(db_) != 1) {
                    failure = "no such account on this device";
                    return false;
                }
                // Read again from the changed row, within the same transaction. With a server id
                // the key stays the same; without one, a new e-mail gives a new key.
                const auto newKey = passwordKeyOfUser(userId);
                if (!newKey || !storePassword(*newKey, password, &failure)) return false;
                // Another e-mail is another account: its predecessor's password goes.
                if (*oldKey != *newKey) storePassword(*oldKey, "");
                return true;
            },
            "runInTransaction", &code);
        if (!kept && why) *why = failure.empty() ? failureReason(code) : failure;
        return kept;
    });
}

// Returns the number of rows changed (0 for an unknown user) or -1 on a database error. Failing to
// move the password does not alter that answer.
std::int32_t DBModule::updateGlobalUserIdForUserWithId(std::int64_t globalId, std::int32_t userId) {
    return serial([&]() -> std::int32_t {
        // Must precede the update: a user known only by e-mail has an "email." key now and, once
        // given id 42, "database.account.id.42.password".
        const auto oldKey = passwordKeyOfUser(userId);
        DBStatement st = prepare("UPDATE USER_DATA SET global_id = ? WHERE user_id = ?", "updateGlobalUserId:forUserWithId:");
        if (!st.prepared()) return -1;
        st.bindInt64(1, globalId);
        st.bindInt(2, userId);
        if (!stepDone(st, "updateGlobalUserId:forUserWithId:")) return -1;
        const int changed = sqlite3_changes(db_);
        // The account's password follows it to its new key.
        const auto newKey = passwordKeyOfUser(userId);
        if (auto store = passwordStore(); store && oldKey && newKey && *oldKey != *newKey && !oldKey->empty()) {
            // The old secret is removed only after the new key has accepted the password, so a
            // refusal leaves it under the old key instead of losing it.
            if (auto secret = store->get(*oldKey); secret && storePassword(*newKey, *secret)) store->remove(*oldKey);
        }
        return changed;
    });
}

// Never returns null: without a current user the caller gets a model with its default values. The
// user's global id is not copied into the model.
std::shared_ptr<KVLoginUserModel> DBModule::userModelFromCurrentUser() {
    auto model = std::make_shared<KVLoginUserModel>();
    auto user = currentUser();
    if (!user) return model;
    model->setFirstName(user->firstname());
    model->setLastName(user->lastname());
    model->setEmail(user->email());
    model->setPassword(user->password());
    model->setBirthday(user->birthday());
    model->setIsFacebookUser(user->isFacebookUser());
    // The model's coding is 0 for male and 1 otherwise, the opposite of the table's gender column.
    model->setGender(user->genderIsMale() ? 0 : 1);
    model->setWeight(user->weightInKg());
    model->setHeight(user->heightInCm());
    return model;
}

void DBModule::updateLastRouteSyncCompletedAtForUser(const KVUserRef& user) {
    if (!user) return;
    serial([&] {
        DBStatement st = prepare("UPDATE user_data SET lastRouteSyncCompletedAt = ? WHERE user_id = ?",
                                 "updateLastRouteSyncCompletedAtForUser:");
        if (!st.prepared()) return;
        const auto& at = user->lastRouteSyncCompletedAt();
        // Stored in seconds as a floating-point value, unlike the birthday's whole milliseconds;
        // 0.0 stands for a sync time that is not set.
        st.bindDouble(1, at ? at->secondsSince1970 : 0.0);
        st.bindInt(2, user->userId());
        stepDone(st, "updateLastRouteSyncCompletedAtForUser:");
    });
}
