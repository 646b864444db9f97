// The account's public interface: sign-in and the account, as every other subsystem reaches them.
export * from './authService';
