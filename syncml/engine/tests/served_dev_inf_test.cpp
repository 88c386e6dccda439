// A host that serves stores of its own describes them: the DevInf of a Get lists its stores,
// content types, sync types and large-object support, and its store Alerts name its bound on
// one object. Without such a description the e-mail session's DevInf stays as it is.
#include "syncml/engine/served_dev_inf.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "syncml/engine/tests/session_fixture.h"

namespace keelson::testing {
namespace {

// Builds one served store that receives two vCard versions, sends one, and offers sync types 1, 2
// and 6. Each call returns a fresh value, so a case may alter its copy, such as hierarchical or
// largeObjects, without affecting another case.
ServedDevInf contactsServer() {
    ServedDataStore store;
    store.sourceRef = kLocalUri;
    store.displayName = "Cards";
    store.receives = {{"text/x-vcard", "2.1"}, {"text/vcard", "3.0"}};
    store.sends = {{"text/vcard", "3.0"}};
    store.syncTypes = {1, 2, 6};
    ServedDevInf served;
    served.devId = "http://127.0.0.1/sync";
    served.devType = "server";
    served.stores.push_back(store);
    return served;
}

// Renders a preferred content type followed by its alternatives as "type version, type version".
// For example, rxpref text/x-vcard 2.1 plus one rx entry text/vcard 3.0 gives "text/x-vcard 2.1,
// text/vcard 3.0". preferred is dereferenced unchecked, so it must not be null.
std::string typesOf(const SmlDevInfXmit_t* preferred, const SmlDevInfXmitList_t* others) {
    std::string out = text(preferred->cttype) + " " + text(preferred->verct);
    for (; others != nullptr; others = others->next)
        out += ", " + text(others->data->cttype) + " " + text(others->data->verct);
    return out;
}

// The phone asks for the DevInf in its first package; the PC's answer to it is sent()[1].
class ServedDevInfTest : public SessionTest {
protected:
    // The phone's first package acknowledges the server alert, Gets ./devinf12 and alerts with
    // reset anchors. A Sync package and an acknowledgement follow. The session must succeed, and
    // the PC's second message is returned by reference into phone.sent(), so it lives only as long
    // as the fixture.
    const SmlMessage& runWithGet() {
        phone.then([](ScriptedPhone& p) {
            PhoneMessage m = p.message();
            acknowledgeAll(p.lastSent(), m);
            m.get("./devinf12");
            m.alert(200, kLocalUri, kRemoteUri, kReset, "N").final();
            return PhoneReply::of(m);
        });
        phone.then(phoneSync()).then(ack());
        EXPECT_EQ(engine.SyncProcess(), 1);
        return phone.sent().at(1);
    }

    // Decodes the data of the first item of the first Results command as DevInf. Any later Results
    // or items are ignored, and the result is null when the reply has no Results.
    static const SmlDevInfDevInf_t* devInfOf(const SmlMessage& reply) {
        for (const SmlCommand& command : reply.body) {
            if (command.type != SML_PE_RESULTS)
                continue;
            const auto* results = static_cast<const SmlResults_t*>(command.element);
            return smlPcdata2DevInf(results->itemList->item->data);
        }
        return nullptr;
    }

    // Decodes the Meta of the first item of the first Alert in the reply, or returns null when the
    // reply has no Alert.
    static const SmlMetInfMetInf_t* storeAlertMeta(const SmlMessage& reply) {
        for (const SmlCommand& command : reply.body) {
            if (command.type != SML_PE_ALERT)
                continue;
            const auto* alert = static_cast<const SmlAlert_t*>(command.element);
            return smlPcdata2MetInf(alert->itemList->item->meta);
        }
        return nullptr;
    }
};

// With a served description and a bound of 5 MiB, the Get is answered from the served description.
// The store Alert then carries MaxObjSize 5242880 next to its anchors.
TEST_F(ServedDevInfTest, DescribesTheServedStoresAndTheirLargeObjects) {
    profile.m_pServedDevInf = std::make_shared<const ServedDevInf>(contactsServer());
    profile.m_nMaxIncomingObjectSize = 5 * 1024 * 1024;
    const SmlMessage& reply = runWithGet();
    const SmlDevInfDevInf_t* devinf = devInfOf(reply);
    ASSERT_NE(devinf, nullptr);
    EXPECT_EQ(text(devinf->verdtd), "1.2");
    EXPECT_EQ(text(devinf->devid), "http://127.0.0.1/sync");
    EXPECT_EQ(text(devinf->devtyp), "server");
    // Both switches, the served largeObjects and the profile's m_bLargeObject, are left as set
    // here, and LargeObject appears beside NOfM. The next test shows that turning either one off
    // removes it.
    EXPECT_EQ(devinf->flags, SmlDevInfNOfM_f | SmlDevInfLargeObject_f);
    ASSERT_NE(devinf->datastore, nullptr);
    EXPECT_EQ(devinf->datastore->next, nullptr);
    const SmlDevInfDatastore_t* store = devinf->datastore->data;
    EXPECT_EQ(text(store->sourceref), kLocalUri);
    EXPECT_EQ(text(store->displayname), "Cards");
    EXPECT_EQ(typesOf(store->rxpref, store->rx), "text/x-vcard 2.1, text/vcard 3.0");
    EXPECT_EQ(typesOf(store->txpref, store->tx), "text/vcard 3.0");
    std::string syncTypes;
    // The sync types are concatenated without a separator, so {1, 2, 6} reads "126".
    for (const SmlPcdataList_t* t = store->synccap->synctype; t != nullptr; t = t->next)
        syncTypes += text(t->data);
    EXPECT_EQ(syncTypes, "126");

    const SmlMetInfMetInf_t* meta = storeAlertMeta(reply);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(text(meta->maxobjsize), std::to_string(5 * 1024 * 1024));
    ASSERT_NE(meta->anchor, nullptr) << "the anchors stay beside it";
    // The Next anchor must still be filled when MaxObjSize is added to the same Meta.
    EXPECT_FALSE(text(meta->anchor->next).empty());
}

// Each pass turns off one switch, and the second argument ANDs the two switches, so both passes
// build with false: on the first pass largeObjects is false, on the second m_bLargeObject is 0.
// Only NOfM may remain.
TEST_F(ServedDevInfTest, WithoutLargeObjectsNeitherFlagNorBoundIsAnnounced) {
    for (const bool profileSwitch : {false, true}) {
        SCOPED_TRACE(profileSwitch);
        ServedDevInf served = contactsServer();
        served.largeObjects = profileSwitch;  // one of the two switches is off each time
        profile.m_bLargeObject = profileSwitch ? 0 : 1;
        profile.m_pServedDevInf = std::make_shared<const ServedDevInf>(served);
        SmlDevInfDevInfPtr_t devinf = buildServedDevInf(served, served.largeObjects && profile.m_bLargeObject != 0);
        ASSERT_NE(devinf, nullptr);
        EXPECT_EQ(devinf->flags, SmlDevInfNOfM_f);
        smlFreeDevInfDevInf(devinf);
    }
    // The profile keeps the last pass's settings here (served largeObjects true, m_bLargeObject
    // 0), so the full session must also omit MaxObjSize and the LargeObject flag.
    const SmlMessage& reply = runWithGet();
    const SmlMetInfMetInf_t* meta = storeAlertMeta(reply);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->maxobjsize, nullptr);
    const SmlDevInfDevInf_t* devinf = devInfOf(reply);
    ASSERT_NE(devinf, nullptr);
    EXPECT_EQ(devinf->flags & SmlDevInfLargeObject_f, 0);
}

// A flat served store's changes name no parent; a store with folders names them, and its
// DataStore says it has folders. The e-mail session's stores always name them.
TEST_F(ServedDevInfTest, OnlyAStoreWithFoldersSendsParents) {
    // parents is whether the PC's Add must carry SourceParent and, for a served store, whether its
    // built DataStore has the hierarchical-sync flag.
    struct Case {
        const char* name;
        std::shared_ptr<const ServedDevInf> served;
        bool parents;
    };
    ServedDevInf withFolders = contactsServer();
    withFolders.stores[0].hierarchical = true;
    const Case cases[] = {
        {"flat", std::make_shared<const ServedDevInf>(contactsServer()), false},
        {"folders", std::make_shared<const ServedDevInf>(withFolders), true},
        {"e-mail session", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile.m_pServedDevInf = c.served;
        // Each case runs a session of its own with its own store and phone, holding one changelog
        // Add G1, so exactly one Add is expected.
        MemoryStorage cards;
        cards.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 100));
        ScriptedPhone ph;
        CKeelson12 session;
        wireSession(session, profile, ph, results, cards);
        ph.then(init()).then(phoneSync()).then(ack());
        ASSERT_EQ(session.SyncProcess(), 1);
        const auto adds = allSent(ph, SML_PE_ADD);
        ASSERT_EQ(adds.size(), 1u);
        const SmlItem_t* item = firstItem(*adds[0]);
        EXPECT_EQ(item->sourceParent != nullptr, c.parents);
        if (c.served != nullptr) {
            // The DevInf is built with large objects allowed, and only the DataStore's
            // hierarchical flag is compared. The returned DevInf is owned by the caller and freed
            // with smlFreeDevInfDevInf.
            SmlDevInfDevInfPtr_t devinf = buildServedDevInf(*c.served, true);
            ASSERT_NE(devinf, nullptr);
            EXPECT_EQ((devinf->datastore->data->flags & SmlDevInfHierarchicalSync_f) != 0, c.parents);
            smlFreeDevInfDevInf(devinf);
        }
    }
}

// Without m_pServedDevInf the session's own DevInf answers the Get, with device id "PC", and the
// store Alert carries no MaxObjSize.
TEST_F(ServedDevInfTest, TheEmailSessionAnnouncesNoObjectBound) {
    const SmlMessage& reply = runWithGet();
    const SmlMetInfMetInf_t* meta = storeAlertMeta(reply);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->maxobjsize, nullptr);
    const SmlDevInfDevInf_t* devinf = devInfOf(reply);
    ASSERT_NE(devinf, nullptr);
    EXPECT_EQ(text(devinf->devid), "PC");
}

// Clearing sends leaves the store without any transmit type, and buildServedDevInf returns null
// for the whole description.
TEST(BuildServedDevInfTest, AStoreWithoutContentTypesIsRefused) {
    ServedDevInf served = contactsServer();
    served.stores[0].sends.clear();
    EXPECT_EQ(buildServedDevInf(served, true), nullptr);
}

}  // namespace
}  // namespace keelson::testing
