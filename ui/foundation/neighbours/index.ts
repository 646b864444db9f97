// Neighbouring subsystems as the foundation sees them. Each file here stands for one subsystem
// (account, models, help centre, lab) with the names its callers use; until that subsystem is
// built the file gives fixed answers, and afterwards it becomes a re-export of the real module,
// so no caller changes. Foundation modules import neighbours only through this folder.
export * from './account';
export * from './helpCentre';
export * from './lab';
export * from './models';
