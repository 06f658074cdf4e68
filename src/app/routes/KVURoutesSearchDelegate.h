#pragma once
// What the route search tells the views that show its results, in the order it happens.
class KVURoutesSearchDelegate {
public:
    virtual ~KVURoutesSearchDelegate() = default;
    virtual void searchDidStart() = 0;
    virtual void searchDidUpdateData() = 0;
    virtual void searchDidFail() = 0;
    virtual void searchClearData() = 0;
};
