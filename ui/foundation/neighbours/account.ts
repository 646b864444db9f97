// Sign-in and the account, as every other subsystem reaches them.
export * from '../../account/authService';
