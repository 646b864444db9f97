// Neighbouring subsystems as the foundation sees them. Each file here stands for one subsystem
// (account, models, help centre, lab) with the names its callers use; until that subsystem is
// built the file gives fixed answers, and afterwards it becomes a re-export of the real module,
// so no caller changes. Foundation modules import neighbours only through this folder. The models
// file re-exports real modules that import the settings store, so it is imported by its own path.
export * from './account';
export * from './helpCentre';
export * from './lab';
