#pragma once
// Numbers of the change document's blocks and of their parameters. They are stored in document
// templates (docs/document.md), so every value keeps its number.

enum enumNetworkDocBlockType {
    NETWORKDOC_BLOCK_HISTORY = 111,       // review and implementation history
    NETWORKDOC_BLOCK_SUMMARY = 112,       // task note and device information
    NETWORKDOC_BLOCK_MAP = 113,           // the task's map
    NETWORKDOC_BLOCK_CONFIG_CHANGE = 114, // configlets, rollbacks, results, comparison
};

enum enumBlockParamID {
    BLOCKPARAM_ROOT = 0,

    BLOCKPARAM_REVIEW_HISTORY = 1400,
    BLOCKPARAM_IMPLEMENTATION_HISTORY = 1401,
    BLOCKPARAM_ATTACH_DATAFOLDER_AND_LOG = 1402,

    BLOCKPARAM_TASK_NOTE = 1500,
    BLOCKPARAM_DEVICE_INFORMATION = 1501,
    BLOCKPARAM_ATTACH_CONFIG_FILE = 1502,

    BLOCKPARAM_MAP_PICTURE = 1600,
    BLOCKPARAM_ATTACH_MAP_FILE = 1601,
    BLOCKPARAM_ATTACH_MAP_DRAWING = 1602,

    BLOCKPARAM_CONFIGLET = 1700,
    BLOCKPARAM_ROLLBACK = 1701,
    BLOCKPARAM_EXECUTION_STATUS = 1702,
    BLOCKPARAM_DEVICE_NOTE = 1703,
    BLOCKPARAM_COMPARE_CONFIG = 1704,
};
