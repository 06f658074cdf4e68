#pragma once
// The grade statistics of a ride. The grade module fills it; records only carry it.

class KVFGradeData {
public:

private:

};
