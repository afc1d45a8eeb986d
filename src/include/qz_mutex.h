// A plain mutex, not recursive.
#pragma once

#include <mutex>

using QZ_mutex = std::mutex;

// The caller owns the new mutex and must pass it to QZ_delete_mutex, unlocked, when no thread
// needs it.
inline QZ_mutex *QZ_create_mutex() { return new QZ_mutex; }
inline void QZ_lock_mutex(QZ_mutex *mutex) { mutex->lock(); }
inline void QZ_unlock_mutex(QZ_mutex *mutex) { mutex->unlock(); }
inline void QZ_delete_mutex(QZ_mutex *mutex) { delete mutex; }
